// Blocks from DosAllocMem, freed by their reader with DosFreeMem.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os2.h"

using namespace os2;

namespace {

// Assumes a 2-byte USHORT: the two values take exactly the 4 bytes requested, so the copy fills
// the block to its end.
TEST(Memory, ABlockHoldsWhatWasAskedForUntilItIsFreed) {
  void* block = nullptr;
  ASSERT_EQ(DosAllocMem(&block, 4), NO_ERROR);
  ASSERT_NE(block, nullptr);
  const USHORT notice[2] = {7, 3};  // a session's termination notice
  std::memcpy(block, notice, sizeof(notice));
  EXPECT_EQ(static_cast<USHORT*>(block)[1], 3);
  EXPECT_EQ(DosFreeMem(block), NO_ERROR);
}

TEST(Memory, NullAndEmptyRequestsAreRefused) {
  void* block = nullptr;
  // A size of 0 is refused before the pointer is written, so there is nothing to free here.
  EXPECT_EQ(DosAllocMem(&block, 0), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosAllocMem(nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DosFreeMem(nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
