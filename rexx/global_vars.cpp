// The global variable store: a vector kept in name order and searched by halves.

#include "platform/thread_annotations.h"
#include "rexx/global_vars.h"

#include <algorithm>

#include "log/format.h"

TGlobalVars GlobalVars;

namespace {

std::string_view ShortName(std::string_view name) { return name.substr(0, kShortStringMax); }

// std::string compares char through char_traits<char>, which orders as unsigned char:
// byte order, letter case included.
bool NameBefore(const TGlobalVar& entry, std::string_view name) { return std::string_view(entry.Name) < name; }

}  // namespace

void TGlobalVars::SetVar(std::string_view name, std::string_view value) {
  const std::string_view key = ShortName(name);
  TLock hold(Lock);
  auto place = std::lower_bound(Vars.begin(), Vars.end(), key, NameBefore);
  if (place != Vars.end() && place->Name == key) {
    // An emptied value gives its memory back: the entry stays, the value is absent.
    if (value.empty()) {
      std::string().swap(place->Value);
    } else {
      place->Value.assign(value);
    }
    return;
  }
  Vars.insert(place, TGlobalVar{std::string(key), std::string(value)});
}

std::optional<std::string> TGlobalVars::GetVar(std::string_view name) const {
  const std::string_view key = ShortName(name);
  TLock hold(Lock);
  auto place = std::lower_bound(Vars.begin(), Vars.end(), key, NameBefore);
  if (place == Vars.end() || place->Name != key || place->Value.empty()) return std::nullopt;
  return place->Value;
}

std::size_t TGlobalVars::Count() const {
  TLock hold(Lock);
  return Vars.size();
}

void TGlobalVars::Clear() {
  TLock hold(Lock);
  std::vector<TGlobalVar>().swap(Vars);
}

void CreateGlobalVars() { GlobalVars.Clear(); }

void DestroyGlobalVars() { GlobalVars.Clear(); }
