#pragma once
// The Exec Manager: with ExternalSessions on, a thread that reads the session-termination
// notices and wakes the EXEC that waits for each session. ExQueue is the queue that the
// daemon creates at start and closes at exit.

#include <string>

// Builds and starts the manager only when ExternalSessions is on; traces its Status.
void StartExecManager(const std::string& stopSemName);
// Destroys the manager (waiting for its thread); nothing when it was not built.
void StopExecManager();
void CreateExQueue();
void DestroyExQueue();
