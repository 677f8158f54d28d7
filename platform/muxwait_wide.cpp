// Wide muxwait waits: the band marks tell which members may have been posted since the
// last look. A band whose `begun` and `done` differ has a post under way (or one whose
// poster died half way); its members are looked at in every look until the two agree.

#include "platform/muxwait_wide.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/sem_post_marks.h"

namespace os2::sem {

namespace {

constexpr std::uint32_t kPosted = 1;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// A thread waits on few muxwaits of this size; older watches are dropped.
constexpr std::size_t kWatchesPerThread = 2;

}  // namespace

bool WideApplies(const MuxPart& mux) {
  return (mux.attr.load() & DCMW_WAIT_ALL) == 0 && mux.memberKind.load() == static_cast<std::uint32_t>(Kind::Event) &&
         mux.count.load() >= kMostWatchedWords;
}

void WideWatch::Build(Namespace& ns, const Ref& mux, bool first, std::uint32_t* best) {
  const MuxPart& part = mux.object->mux;
  const std::uint32_t count = part.count.load();
  const std::uint32_t block = part.block.load();
  // A list edited while a wait runs: the members it had keep what the wait saw of them,
  // so that a post and reset since the last look still ends the wait.
  std::unordered_map<std::uint64_t, std::uint32_t> before;
  if (!first && Watches(mux)) {
    for (std::size_t i = 0; i < Objects.size(); ++i) before.emplace(Objects[i], Seen[i]);
  }
  MuxIndex = mux.index;
  MuxGen = mux.gen;
  Edits = part.edits.load();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byBand;  // (band, position)
  byBand.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) byBand.emplace_back(BandOf(ns.table.member(block - 1 + i).object.load()), i);
  std::sort(byBand.begin(), byBand.end());
  Bands.clear();
  Positions.clear();
  Zones.clear();
  const Header& header = ns.table.header();
  for (const auto& [band, position] : byBand) {
    if (Bands.empty() || Bands.back().band != band) {
      const auto at = static_cast<std::uint32_t>(Positions.size());
      Bands.push_back({band, header.bands[band].done.load(std::memory_order_acquire), at, at});
      const std::uint32_t zone = band >> (kZoneShift - kBandShift);
      if (Zones.empty() || Zones.back() != zone) Zones.push_back(zone);
    }
    Positions.push_back(position);
    ++Bands.back().end;
  }
  // Every member is looked at once, after its band's mark was read.
  Objects.resize(count);
  Seen.assign(count, 0);
  States.assign(count, State::Unlisted);
  Posted.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = ns.table.member(block - 1 + i);
    Objects[i] = std::uint64_t{member.objectGen.load()} << 32 | member.object.load();
    const auto known = before.find(Objects[i]);
    if (known != before.end()) Seen[i] = known->second;
    Visit(ns, block, i, known == before.end(), best);
  }
}

void WideWatch::Visit(Namespace& ns, std::uint32_t block, std::uint32_t position, bool first, std::uint32_t* best) {
  const Member& member = ns.table.member(block - 1 + position);
  const Object& object = ns.table.object(member.object.load());
  if (object.gen.load() != member.objectGen.load()) {  // closed since: never fires
    if (States[position] == State::Posted) States[position] = State::NoLongerPosted;
    return;
  }
  ++Reads;
  const std::uint32_t word = object.event.word.load(std::memory_order_acquire);
  const bool posted = (word & kPosted) != 0;
  // A word that changed since the last look was posted, even if it was reset again.
  const bool fired = posted || (!first && word != Seen[position]);
  Seen[position] = word;
  if (posted) {
    if (States[position] == State::Unlisted) Posted.push_back(position);
    States[position] = State::Posted;
  } else if (States[position] == State::Posted) {
    States[position] = State::NoLongerPosted;
  }
  if (fired && position < *best) *best = position;
}

APIRET WideWatch::Look(Namespace& ns, const Ref& mux, bool first, bool full, ULONG* user,
                       std::vector<WatchedWord>& sleepOn) {
  MuxPart& part = mux.object->mux;
  Header& header = ns.table.header();
  std::uint32_t best = kNone;
  if (!Watches(mux) || Edits != part.edits.load()) Build(ns, mux, first, &best);
  // The sleepers bit goes up before the marks are read: a post that the marks below miss
  // finds it, and wakes this thread. The edit word (which changes only under the table
  // lock) wakes it when the list changes.
  sleepOn.clear();
  for (const std::uint32_t zone : Zones) {
    const std::uint32_t value = header.zones[zone].fetch_or(kZoneSleepers, std::memory_order_seq_cst) | kZoneSleepers;
    sleepOn.push_back({&header.zones[zone], value});
  }
  sleepOn.push_back({&part.edits, Edits});

  const std::uint32_t block = part.block.load();
  for (Band& band : Bands) {
    const BandMarks& marks = header.bands[band.band];
    const std::uint32_t begun = marks.begun.load(std::memory_order_seq_cst);
    const std::uint32_t done = marks.done.load(std::memory_order_seq_cst);
    if (!full && done == band.done && begun == done) continue;
    band.done = done;
    for (std::uint32_t i = band.first; i < band.end; ++i) Visit(ns, block, Positions[i], first, &best);
  }
  // Members posted at an earlier look, which may still be posted.
  for (std::size_t i = 0; i < Posted.size(); ++i) Visit(ns, block, Posted[i], first, &best);
  std::erase_if(Posted, [this](std::uint32_t position) {
    if (States[position] != State::NoLongerPosted) return false;
    States[position] = State::Unlisted;
    return true;
  });
  MuxWaitMemberReads().fetch_add(Reads, std::memory_order_relaxed);
  Reads = 0;
  if (best == kNone) return ERROR_TIMEOUT;
  *user = ns.table.member(block - 1 + best).user.load();
  return NO_ERROR;
}

void CountWideMember(Namespace& ns, std::uint32_t object, std::uint32_t gen, int delta) {
  Object& member = ns.table.object(object);
  if (member.gen.load() != gen || member.kind.load() != static_cast<std::uint32_t>(Kind::Event)) return;
  member.event.wideMuxes.fetch_add(static_cast<std::uint32_t>(delta), std::memory_order_seq_cst);
}

void CountWideMembers(Namespace& ns, const MuxPart& mux, int delta) {
  const std::uint32_t count = mux.count.load();
  const std::uint32_t block = mux.block.load();
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = ns.table.member(block - 1 + i);
    CountWideMember(ns, member.object.load(), member.objectGen.load(), delta);
  }
}

void RecountWideMembers(Namespace& ns) {
  const std::uint32_t objects = ns.table.header().objectHighWater.load();
  for (std::uint32_t i = 0; i < objects; ++i) {
    Object& object = ns.table.object(i);
    if ((object.gen.load() & 1) != 0 && object.kind.load() == static_cast<std::uint32_t>(Kind::Event))
      object.event.wideMuxes.store(0);
  }
  for (std::uint32_t i = 0; i < objects; ++i) {
    const Object& object = ns.table.object(i);
    if ((object.gen.load() & 1) != 0 && object.kind.load() == static_cast<std::uint32_t>(Kind::MuxWait) &&
        WideApplies(object.mux))
      CountWideMembers(ns, object.mux, 1);
  }
}

WideWatch& WideWatchOf(const Ref& mux) {
  thread_local std::vector<std::unique_ptr<WideWatch>> watches;
  for (const auto& watch : watches) {
    if (watch->Watches(mux)) return *watch;
  }
  if (watches.size() >= kWatchesPerThread) watches.erase(watches.begin());
  watches.push_back(std::make_unique<WideWatch>());
  return *watches.back();
}

}  // namespace os2::sem
