#pragma once
// Helpers for tests: a scratch directory per test, the built programs, and running one.

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A new empty directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return Dir; }
  std::string File(const std::string& name) const { return Dir + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string Dir;
};

// Sets an environment variable for the life of the object (null: removes it) and puts the
// old value back; the C library's time zone follows a change of TZ. Programs that a test
// starts meanwhile inherit it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const char* value) const;

  std::string Name;
  bool HadOld = false;
  std::string Old;
};

// Full path of a program built into the build tree's bin/ directory.
std::string BinaryPath(const std::string& program);
// Full path of a file of the source tree.
std::string SourcePath(const std::string& relative);

// This test process's namespace for named objects (set by the test main).
std::string TestNamespace();

// The bytes this process has read through system calls so far (all its threads), so that
// a test can tell what an operation reads without timing it.
std::uint64_t BytesReadSoFar();

// Whether the build runs under AddressSanitizer. Regina's report of an error nested more
// than 13 levels deep writes past one of its heap blocks there (its own allocation leaves
// room for the text, the sanitizer's exact one does not), and the sanitizer ends the
// process; tests of such errors skip themselves in that build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Whether the build runs under ThreadSanitizer, which follows at most 64 locks held by one
// thread at a time and ends the process beyond.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace testing_support
