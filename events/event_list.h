#pragma once
// TEventList: events in file order with a scan position for the watcher cycles
// (FirstDue, then NextDue until null asks every event's Check exactly once).
// SysEventList owns its events; a TShadowList only refers to them.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "events/event.h"

class TEventList {
 public:
  TEventList() { Items.reserve(1000); }
  TEventList(const TEventList&) = delete;
  TEventList& operator=(const TEventList&) = delete;
  virtual ~TEventList();

  // A shadow list refers to the event; SysEventList takes it over.
  void Add(TEvent* event);
  void Add(std::unique_ptr<TEvent> event) { Add(event.release()); }
  std::size_t Count() const { return Items.size(); }
  TEvent* At(std::size_t index) const { return index < Items.size() ? Items[index] : nullptr; }

  TEvent* FirstDue();
  TEvent* NextDue();
  // Trimmed and upper-cased, then the first event of exactly that name; null when none.
  TEvent* FindByName(std::string_view name) const;

 protected:
  explicit TEventList(bool owns) : Owns(owns) {}

 private:
  TEvent* ScanFrom(std::size_t start);

  std::vector<TEvent*> Items;
  std::size_t Position = 0;
  bool Owns = true;
};

class TShadowList : public TEventList {
 public:
  TShadowList() : TEventList(false) {}
};

// The program-wide reference to the application's SysEventList (null until published);
// RUN looks events up through it.
extern TEventList* SysEventListRef;
