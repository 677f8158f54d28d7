// exittav: asks a running tarvonel to end by posting its external exit semaphore.
// It takes no arguments, prints nothing and ends with exit code 0; only an invalid
// TARVONEL_NAMESPACE makes it say so on standard error and end with exit code 1.

#include "os/semaphore.h"
#include "platform/os2.h"

int main() {
  os2::OpenClosedStandardStreams();
  if (os2::CheckNamespaceVariable("exittav") != os2::NO_ERROR) return 1;
  TEventSem exitSem;
  if (exitSem.Open("\\sem32\\Tarvonel\\External.Exit") == os2::NO_ERROR) exitSem.Post();
  return 0;
}
