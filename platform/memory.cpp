// Memory blocks that the platform hands out and their readers free: session termination
// notices and whole-file reads.

#include <cstdlib>

#include "platform/os2.h"

namespace os2 {

APIRET DosAllocMem(void** block, ULONG size) {
  if (block == nullptr || size == 0) return ERROR_INVALID_PARAMETER;
  *block = std::malloc(size);
  return *block == nullptr ? ERROR_NOT_ENOUGH_MEMORY : NO_ERROR;
}

APIRET DosFreeMem(void* block) {
  if (block == nullptr) return ERROR_INVALID_PARAMETER;
  std::free(block);
  return NO_ERROR;
}

}  // namespace os2
