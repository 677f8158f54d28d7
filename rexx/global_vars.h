#include "platform/thread_annotations.h"
#pragma once
// GlobalVars: the process-wide store of named string variables that REXX code reaches
// through TavSetGlobalVar and TavGetGlobalVar. Names compare byte for byte; an empty
// value reads as no value. One lock around each operation.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One variable. An empty Value stands for an absent one.
struct TGlobalVar {
  std::string Name;
  std::string Value;
};

// Shared by every thread that runs REXX code; each operation holds Lock for its whole
// length, so a value is copied out before anyone can replace it.
class TGlobalVars {
 public:
  // Names are short strings: a longer name is cut to 255 characters, here and in GetVar,
  // so that the name a procedure set is the name it reads back. Values keep every byte.
  void SetVar(std::string_view name, std::string_view value);
  // A copy of the value; nothing when the name is unknown or its value is empty.
  std::optional<std::string> GetVar(std::string_view name) const;
  std::size_t Count() const;
  // Releases every entry with its name and value.
  void Clear();

 private:
  mutable TMutex Lock;
  std::vector<TGlobalVar> Vars GUARDED_BY(Lock);  // ascending byte order of Name, names unique
};

// Lives for the whole process, so a REXX function that runs before the application has
// created the store, or after it has destroyed it, finds an empty store, never a dangling one.
extern TGlobalVars GlobalVars;

// The store, empty, at program start.
void CreateGlobalVars();
// Releases every variable at program end.
void DestroyGlobalVars();
