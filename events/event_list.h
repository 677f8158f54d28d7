#pragma once
// TEventList: events in file order with a scan position for the watcher cycles
// (FirstDue, then NextDue until null asks every event's Check exactly once).
// A TEventList owns the events added to it (SysEventList); a TShadowList only refers to
// events that another list owns.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "events/event.h"

class TEventList {
 public:
  TEventList() {
    Items.reserve(1000);
    Owned.reserve(1000);
  }
  TEventList(const TEventList&) = delete;
  TEventList& operator=(const TEventList&) = delete;
  virtual ~TEventList() = default;

  // The list takes the event over; it lives as long as the list.
  void Add(std::unique_ptr<TEvent> event) {
    Items.push_back(event.get());
    Owned.push_back(std::move(event));
  }
  std::size_t Count() const { return Items.size(); }
  TEvent* At(std::size_t index) const { return index < Items.size() ? Items[index] : nullptr; }

  TEvent* FirstDue();
  TEvent* NextDue();
  // Trimmed and upper-cased, then the first event of exactly that name; null when none.
  TEvent* FindByName(std::string_view name) const;

 protected:
  // A list that owns nothing: its events belong to another list that outlives it.
  struct TRefersOnly {};
  explicit TEventList(TRefersOnly) {}
  void Refer(TEvent* event) { Items.push_back(event); }

 private:
  TEvent* ScanFrom(std::size_t start);

  std::vector<TEvent*> Items;                  // in file order, owned or not
  std::vector<std::unique_ptr<TEvent>> Owned;  // empty in a list that only refers
  std::size_t Position = 0;
};

// A watcher's own list of the events it watches, which SysEventList owns.
class TShadowList : public TEventList {
 public:
  TShadowList() : TEventList(TRefersOnly{}) {}
  // Hides the owning Add: a shadow list only refers.
  void Add(TEvent* event) { Refer(event); }
};

// The program-wide reference to the application's SysEventList (null until published);
// RUN looks events up through it. A reload points it to the new list while group threads
// run; the old list lives on until no group thread can still be in one of its events.
extern std::atomic<TEventList*> SysEventListRef;
