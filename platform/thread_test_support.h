#pragma once
// For tests: a body run on a thread started through DosCreateThread, as the daemon starts
// its group threads and watchers (asking for 20 KiB of stack), waited for to its end.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/os2.h"

namespace testing_support {

inline void OnPlatformThread(std::function<void()> body) {
  struct Thread {
    std::function<void()> Body;
    static void Start(void* self) { static_cast<Thread*>(self)->Body(); }
  };
  Thread thread{std::move(body)};
  os2::TID tid = 0;
  ASSERT_EQ(os2::DosCreateThread(&tid, &Thread::Start, &thread, 0, 20480), os2::NO_ERROR);
  ASSERT_EQ(os2::DosWaitThread(&tid, os2::DCWW_WAIT), os2::NO_ERROR);
}

}  // namespace testing_support
