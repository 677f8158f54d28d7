#pragma once
// The end of a program that serves until it is told to stop: SIGTERM, SIGINT and SIGHUP
// blocked in every thread (block them before the first thread starts, which inherits the
// mask) and taken by one wait on the main thread.

namespace os2 {

// Blocks the three signals in the calling thread.
void BlockEndSignals();
// Waits until one of them arrives and returns its number.
int WaitForEndSignal();

}  // namespace os2
