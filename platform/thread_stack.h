#pragma once
// The least stack a thread started here gets, whatever it asks for. Internal to platform/.

#include <cstddef>

namespace os2::internal {

// OS/2 commits a sparse stack as it is touched; on Linux the mapping is lazy too, so a
// generous floor costs address space only. The daemon asks for 20 KiB, far too little for
// the C library and Regina (which needs about 450 bytes per level of a REXX call), and
// glibc takes the thread's static TLS out of the same mapping. 8 MiB is what the C library
// gives a thread under the usual RLIMIT_STACK, and holds a REXX recursion of about 18,000
// levels.
inline constexpr std::size_t kMinimumThreadStack = std::size_t{8} << 20;

}  // namespace os2::internal
