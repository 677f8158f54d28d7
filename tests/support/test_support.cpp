// Test helpers shared by every test binary.

#include "tests/support/test_support.h"

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvonel-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place and creates the directory, so pattern holds the real
  // path only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Dir = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Removing entries needs write and search permission on Dir, which a test may have taken away.
  // The error_code overloads report failure without throwing from the destructor.
  std::filesystem::permissions(Dir, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(Dir, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream content;
  // An empty or unopenable file inserts nothing, so both give an empty string.
  content << in.rdbuf();
  return content.str();
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : Name(name) {
  const char* old = std::getenv(name);
  HadOld = old != nullptr;
  // Copied before Set, because changing the environment can invalidate the pointer from getenv.
  if (HadOld) Old = old;
  Set(value);
}

// HadOld keeps a variable that was set but empty apart from one that was unset.
ScopedVariable::~ScopedVariable() { Set(HadOld ? Old.c_str() : nullptr); }

void ScopedVariable::Set(const char* value) const {
  if (value != nullptr) {
    setenv(Name.c_str(), value, 1);
  } else {
    unsetenv(Name.c_str());
  }
  if (Name == "TZ") tzset();
}

std::string BinaryPath(const std::string& program) {
  const char* dir = std::getenv("TARVONEL_BIN_DIR");
  return std::string(dir ? dir : ".") + "/" + program;
}

std::string SourcePath(const std::string& relative) { return std::string(TARVONEL_SOURCE_ROOT) + "/" + relative; }

std::string TestNamespace() {
  const char* ns = std::getenv("TARVONEL_NAMESPACE");
  return ns ? ns : "";
}

std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t value = 0;
  // Fields come as pairs such as "rchar: 4096". The bytes read here count towards the next call's
  // result.
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  throw std::runtime_error("no rchar in /proc/self/io");
}

}  // namespace testing_support
