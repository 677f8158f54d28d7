#pragma once
// Where the records of the last-run file lie, learnt as lookups walk the file, so that a
// later lookup in the same state of the file reads only the record it needs: a pass of the
// time watcher then costs time linear in the number of time events, and an operation never
// reads more records than the file's own lookup would. What is learnt is kept only while
// the file is the same file with the same size, times and Count; a record that no longer
// holds its name (the file rewritten within one tick of its clock) starts the learning
// again. Not shared between threads; the store's own lock serialises its users.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "events/last_run_file.h"

class TLastRunIndex {
 public:
  // What a lookup found.
  struct TLookup {
    // The position of the value of the first counted record of the name.
    std::optional<std::uint64_t> Value;
    // No such record: where a new one goes, right after the last counted record; none when
    // the counted records run past the end of the file.
    std::optional<std::uint64_t> End;
    // The four bytes at Value, when the lookup read them on its way.
    std::optional<std::array<unsigned char, 4>> Stored;
  };

  // Keeps what was learnt when the file is in the state it was learnt from; otherwise
  // forgets it.
  void Follow(const os2::FILEIDENTITY& state, std::int32_t count);
  // Forgets everything (a file that cannot be used).
  void Forget();
  TLookup Lookup(TLastRunBytes& file, const std::string& key);
  // After this process's write of a value in place: the file's new state.
  void Written(const os2::FILEIDENTITY& state) { State = state; }
  // After this process appended a record for key at position and counted it.
  void Appended(const os2::FILEIDENTITY& state, const std::string& key, std::uint64_t position, std::int32_t count);

 private:
  // How far the walk over the counted records has come.
  struct TCursor {
    std::int32_t Records = 0;
    std::uint64_t Next = 4;  // where the next record begins
    bool Failed = false;     // a record ran past the end of the file
  };

  // Whether the record at value still holds key; its value bytes go to *stored when they
  // are all there.
  bool Holds(TLastRunBytes& file, const std::string& key, std::uint64_t value,
             std::optional<std::array<unsigned char, 4>>* stored);
  TLookup Walk(TLastRunBytes& file, const std::string& key);
  void Restart();

  bool Known = false;
  os2::FILEIDENTITY State{};
  std::int32_t Count = 0;
  std::unordered_map<std::string, std::uint64_t> Values;  // name -> position of its value
  TCursor Learnt;                                         // the records Values covers
};
