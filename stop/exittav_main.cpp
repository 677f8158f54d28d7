// exittav: asks a running tarvonel to end by posting its external exit semaphore.
// It takes no arguments, prints nothing and always ends with exit code 0.

#include "os/semaphore.h"
#include "platform/os2.h"

int main() {
  TEventSem exitSem;
  if (exitSem.Open("\\sem32\\Tarvonel\\External.Exit") == os2::NO_ERROR) exitSem.Post();
  return 0;
}
