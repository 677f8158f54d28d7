#pragma once
// The rules for semaphore names: which names are valid, and how two names compare
// (without regard to the case of ASCII letters, as OS/2 compares them).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os2.h"

namespace os2::sem {

// NO_ERROR for a valid name, else ERROR_INVALID_NAME. A null or empty name is not checked
// here: it makes an unnamed object.
APIRET CheckName(std::string_view name);
// A hash of the name folded to upper case.
std::uint32_t HashName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

}  // namespace os2::sem
