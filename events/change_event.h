#pragma once
// TChangeEvent: due once each time a file's last-write time (or, written with "!", its
// last-access time) changes. The stamp read at construction is the first reference.

#include "events/event.h"
#include "platform/os2.h"

class TChangeEvent : public TEvent {
 public:
  TChangeEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
               std::unique_ptr<TCommandList> commands, std::string watchedFile, bool watchAccess,
               TNamedObjects objects = TNamedObjects::Made);

  std::int32_t GetType() const override { return evChange; }
  bool Test() override;
  std::string WatchedPath() const override { return WatchedFile; }
  // Anything that happens to its own file, and the folder replaced.
  bool WokenBy(const std::string& name, os2::TFileChange change) const override;
  // The same file, watched the same way: the old reference stamp stays, so that a change
  // made while the file was read anew still runs the event.
  void TakeOver(TEvent& old) override;

  std::string WatchedFile;
  os2::FILESTATUS3 Stamp{};
  bool WatchAccess;
};
