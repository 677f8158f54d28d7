#pragma once
// TServiceNotice: what the daemon tells the service manager that started it: each stage
// (the titles that UsePM shows), that it is ready, that it stops, and, when the manager
// watches it, that its main loop is alive. Nothing happens without a service manager.
// Main thread only.

#include <string>

class TServiceNotice {
 public:
  // Asks once whether the service manager watches the daemon.
  TServiceNotice();

  void Stage(const char* title) const;
  // The wait stage is reached: STARTUP has run and every thread runs.
  void Ready() const;
  // A reload begins: the events file is read anew.
  void Reloading() const;
  // The reload has ended, taken over or refused; outcome says which, in words.
  void Reloaded(const std::string& outcome) const;
  // The main loop has left its wait; the threads are about to be stopped.
  void Stopping() const;
  // One pass of the main loop.
  void Alive() const;

 private:
  bool WatchdogRequested;
};
