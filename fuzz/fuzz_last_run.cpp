// libFuzzer target: the last-run file. The input's first byte chooses whether the file
// is missing or holds the next bytes (two bytes of length, little-endian, then the
// content); the rest is a series of operations: a byte whose lowest bit chooses SaveLastRun
// over GetLastRun and whose next bit repeats the name past 255 characters, a length
// byte, the name, and for a save four bytes of minute number. Every answer is checked
// against a lookup of the file's bytes by the file's own rules, and every save against
// the bytes it may change. Then the same operations run on the store kept in memory, over
// a file with the same start: every answer must be the same, and that file must keep its
// bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "events/last_run_copy_store.h"
#include "events/last_run_file_store.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::Require;

std::string ScratchDir;
std::string FileName;  // the store's file
std::string CopyName;  // the file the store kept in memory starts from

void RemoveScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir, ignored);
}

// The file's bytes; none when it is missing.
std::optional<std::string> FileBytes() {
  std::ifstream in(SaveEvents, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(std::string_view bytes) {
  const int fd = open(SaveEvents.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(fd >= 0, "the scratch file cannot be written");
  Require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "short write to the scratch file");
  close(fd);
}

std::int32_t Int32At(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(value);
}

std::string Int32Bytes(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
          static_cast<char>(bits >> 24)};
}

std::string KeyOf(std::string_view name) {
  std::string key(name.substr(0, 255));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// The walk of the Count records, as the file's rules read it.
struct TWalk {
  bool Cut = false;                  // a read went past the end (or the file is unusable)
  std::optional<std::size_t> Value;  // where the key's value is, when the key was found
  std::size_t End = 0;               // the end of the records read
};

TWalk Walk(std::string_view bytes, const std::string& key) {
  TWalk walk;
  if (bytes.size() < 4) {
    walk.Cut = true;
    return walk;
  }
  const std::int32_t count = Int32At(bytes, 0);
  std::size_t at = 4;
  for (std::int32_t i = 0; i < count; ++i) {
    if (at + 1 > bytes.size()) {
      walk.Cut = true;
      return walk;
    }
    const std::size_t length = static_cast<unsigned char>(bytes[at]);
    if (at + 1 + length > bytes.size()) {
      walk.Cut = true;
      return walk;
    }
    const bool match = bytes.substr(at + 1, length) == key;
    at += 1 + length;
    if (match) {
      walk.Value = at;
      return walk;
    }
    at += 4;
  }
  walk.End = at;
  return walk;
}

// A value cut off by the end of the file reads as zeros.
std::int32_t ExpectedLastRun(std::string_view bytes, const std::string& key) {
  const TWalk walk = Walk(bytes, key);
  if (!walk.Value) return -1;
  return *walk.Value + 4 <= bytes.size() ? Int32At(bytes, *walk.Value) : 0;
}

void CheckSave(const std::optional<std::string>& existing, const std::string& key, std::int32_t minutes) {
  const std::string after = FileBytes().value_or("");
  // A missing or empty file gets a Count of 0 first.
  const std::string before = existing && !existing->empty() ? *existing : Int32Bytes(0);
  const TWalk walk = Walk(before, key);
  if (walk.Value) {
    std::string expected = before.substr(0, *walk.Value) + Int32Bytes(minutes);
    if (*walk.Value + 4 < before.size()) expected += before.substr(*walk.Value + 4);
    Require(after == expected, "an update changed more than its four bytes");
    return;
  }
  if (walk.Cut) {
    Require(after == before, "a store whose records run past its end, or a file of 1 to 3 bytes, was changed");
    return;
  }
  // The new record goes right after the last counted one, over whatever lies behind it (a
  // record that was never counted); a last value cut off by the end of the file is
  // filled up with zeros first.
  const std::int32_t count = static_cast<std::int32_t>(static_cast<std::uint32_t>(Int32At(before, 0)) + 1);
  const std::string record = std::string(1, static_cast<char>(key.size())) + key + Int32Bytes(minutes);
  std::string expected = before;
  if (expected.size() < walk.End + record.size()) expected.resize(walk.End + record.size(), '\0');
  expected.replace(walk.End, record.size(), record);
  expected.replace(0, 4, Int32Bytes(count));
  Require(after == expected, "a new record did not follow the counted ones, or Count did not grow by one");
}

// The input, read from the front; what is missing reads as zeros.
class TInput {
 public:
  TInput(const std::uint8_t* data, std::size_t size) : Data(reinterpret_cast<const char*>(data), size) {}
  bool Empty() const { return Data.empty(); }
  unsigned char Byte() { return Empty() ? 0 : static_cast<unsigned char>(Take(1)[0]); }
  std::string_view Take(std::size_t length) {
    const std::string_view taken = Data.substr(0, length);
    Data.remove_prefix(taken.size());
    return taken;
  }

 private:
  std::string_view Data;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::UseOwnNamespace();
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvonel-fuzz-XXXXXX").string();
  Require(mkdtemp(pattern.data()) != nullptr, "no scratch directory");
  ScratchDir = pattern;
  std::atexit(RemoveScratchDir);
  FileName = ScratchDir + "/events.las";
  CopyName = ScratchDir + "/copy.las";
  return 0;
}

namespace {

// One operation of the input, with what GetLastRun answered.
struct TOperation {
  bool Save;
  std::string Name;
  std::int32_t Value;  // the minute number saved, or the answer
};

// The same operations on the store kept in memory, from the same start.
void ReplayInMemory(const std::optional<std::string>& start, const std::vector<TOperation>& operations) {
  SaveEvents = CopyName;
  if (start) {
    WriteFile(*start);
  } else {
    unlink(CopyName.c_str());
  }
  {
    TLastRunCopyStore copy(CopyName);
    for (const TOperation& operation : operations) {
      if (operation.Save) {
        copy.SaveLastRun(operation.Name, operation.Value);
      } else {
        Require(copy.GetLastRun(operation.Name) == operation.Value,
                "the store kept in memory answered otherwise than the file");
      }
    }
  }
  Require(FileBytes() == start, "the store kept in memory changed its file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput input(data, size);
  SaveEvents = FileName;
  if (input.Byte() & 1) {
    unlink(SaveEvents.c_str());
  } else {
    const std::size_t length = input.Byte() | std::size_t{input.Byte()} << 8;
    WriteFile(input.Take(length));
  }
  const std::optional<std::string> start = FileBytes();
  TLastRunFileStore store(FileName);
  std::vector<TOperation> operations;
  while (!input.Empty()) {
    const unsigned char operation = input.Byte();
    std::string name(input.Take(input.Byte()));
    if (operation & 2) name = name + std::string(256, 'x') + name;
    const std::string key = KeyOf(name);
    const std::optional<std::string> before = FileBytes();
    if (operation & 1) {
      const std::string_view value = input.Take(4);
      const std::int32_t minutes = value.size() == 4 ? Int32At(value, 0) : 0;
      store.SaveLastRun(name, minutes);
      CheckSave(before, key, minutes);
      operations.push_back({true, name, minutes});
    } else {
      const std::int32_t answer = store.GetLastRun(name);
      Require(answer == ExpectedLastRun(before.value_or(""), key), "GetLastRun differs from the file's records");
      operations.push_back({false, name, answer});
    }
  }
  ReplayInMemory(start, operations);
  return 0;
}
