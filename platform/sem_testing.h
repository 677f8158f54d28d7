#pragma once
// Test hooks of the named objects: the table's invariant checker and where the
// namespace lives. Only tests and benchmarks include this header.

#include <cstdint>
#include <string>

namespace os2::sem_testing {

// "" when every invariant of this namespace's table holds, else the first one broken.
// Attaches the process when it was not attached yet.
std::string CheckNamedObjectTable();
// The namespace directory of this process ("" when it cannot be attached).
std::string NamespaceDirectory();
// Bytes of the table that hold memory (the table is a sparse file).
std::uint64_t NamespaceMemoryBytes();
// How often the table was rebuilt after a holder of its lock died.
std::uint32_t TableRecoveries();
// Takes the table lock, leaves a handle record half made, and ends the process at once
// (for the test of the rebuild that the next holder of the lock runs).
[[noreturn]] void DieHoldingTheTableLock();

}  // namespace os2::sem_testing
