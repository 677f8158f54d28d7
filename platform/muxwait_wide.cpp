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

void WideWatch::Build(Namespace& ns, const Ref& mux, const Sightings& before, std::uint32_t* best) {
  const MuxPart& part = mux.object->mux;
  const std::uint32_t count = part.count.load();
  const std::uint32_t block = part.block.load();
  MuxIndex = mux.index;
  MuxGen = mux.gen;
  Edits = part.edits.load();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byBand;  // (band, position)
  byBand.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) byBand.emplace_back(BandOf(ns.table.member(block - 1 + i).object.load()), i);
  std::sort(byBand.begin(), byBand.end());
  Bands.clear();
  Positions.clear();
  const Header& header = ns.table.header();
  for (const auto& [band, position] : byBand) {
    if (Bands.empty() || Bands.back().band != band) {
      const auto at = static_cast<std::uint32_t>(Positions.size());
      // seq_cst, as every access to the marks (sem_post_marks.cpp).
      Bands.push_back({band, header.bands[band].done.load(std::memory_order_seq_cst), at, at});
    }
    Positions.push_back(position);
    ++Bands.back().end;
  }
  // Every member is looked at once, after its band's mark was read.
  Objects.resize(count);
  SeenWords.assign(count, 0);
  States.assign(count, State::Unlisted);
  Posted.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = ns.table.member(block - 1 + i);
    Objects[i] = Identity(member);
    const auto known = before.find(Objects[i]);
    if (known != before.end()) SeenWords[i] = known->second;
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
  // Acquire: a wait that ends on this member sees what its poster (or the resetter that
  // followed it) wrote before (event_sem.cpp).
  const std::uint32_t word = object.event.word.load(std::memory_order_acquire);
  const bool posted = (word & kPosted) != 0;
  // A word that changed since the last look was posted, even if it was reset again.
  const bool fired = posted || (!first && word != SeenWords[position]);
  SeenWords[position] = word;
  if (posted) {
    if (States[position] == State::Unlisted) Posted.push_back(position);
    States[position] = State::Posted;
  } else if (States[position] == State::Posted) {
    States[position] = State::NoLongerPosted;
  }
  if (fired && position < *best) *best = position;
}

APIRET WideWatch::Look(Namespace& ns, const Ref& mux, bool first, bool full, const Sightings* earlier, ULONG* user,
                       WatchedWord* sleepOn) {
  MuxPart& part = mux.object->mux;
  Header& header = ns.table.header();
  std::uint32_t best = kNone;
  if (earlier != nullptr) {
    Build(ns, mux, *earlier, &best);
  } else if (!Watches(mux) || Edits != part.edits.load()) {
    // A list edited while a wait runs: the members it had keep what the wait saw of them,
    // so that a post and reset since the last look still ends the wait.
    Build(ns, mux, first || !Watches(mux) ? Sightings{} : Seen(), &best);
  }
  // The sleepers bit goes up before the marks are read: a post that the marks below miss
  // finds it, and wakes this thread. An edit of the list moves the word on after it
  // changed the list under the table lock, which this look holds.
  const std::uint32_t marks = header.marks.fetch_or(kMarkSleepers, std::memory_order_seq_cst) | kMarkSleepers;
  *sleepOn = {&header.marks, marks};

  const std::uint32_t block = part.block.load();
  for (Band& band : Bands) {
    const BandMarks& bandMarks = header.bands[band.band];
    const std::uint32_t begun = bandMarks.begun.load(std::memory_order_seq_cst);
    const std::uint32_t done = bandMarks.done.load(std::memory_order_seq_cst);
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
  if (best == kNone) return ERROR_TIMEOUT;
  *user = ns.table.member(block - 1 + best).user.load();
  return NO_ERROR;
}

Sightings WideWatch::Seen() const {
  Sightings seen;
  seen.reserve(Objects.size());
  for (std::size_t i = 0; i < Objects.size(); ++i) seen.emplace(Objects[i], SeenWords[i]);
  return seen;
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
