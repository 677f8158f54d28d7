#pragma once
// Helpers for tests: a scratch directory per test, the built programs, and running one.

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

}  // namespace testing_support
