// TEventList: the watcher cycle over the events (FirstDue, NextDue), the lookup by name.

#include "events/event_list.h"

#include <string>

#include "base/text.h"

// One cursor, Position, carries a scan from call to call: FirstDue restarts it, NextDue resumes
// it, and null ends the cycle.
std::atomic<TEventList*> SysEventListRef{nullptr};

TEvent* TEventList::ScanFrom(std::size_t start) {
  for (Position = start; Position < Items.size();) {
    // Steps past the event before asking it, so NextDue resumes behind a due one.
    TEvent* event = Items[Position++];
    if (event->Check()) return event;
  }
  return nullptr;
}

TEvent* TEventList::FirstDue() { return ScanFrom(0); }

TEvent* TEventList::NextDue() {
  if (Position >= Items.size()) {
    Position = 0;
    return nullptr;
  }
  return ScanFrom(Position);
}

TEvent* TEventList::FindByName(std::string_view name) const {
  const std::string key = UpperCase(Trim(name));
  for (TEvent* event : Items) {
    if (event->Name == key) return event;
  }
  return nullptr;
}
