#pragma once
// Waits with DCMW_WAIT_ANY on muxwaits of many event members (Way::Marks). Each waiting
// thread keeps, per muxwait, what it saw at its last look (each member's event word, the
// marks of the members' bands, the members it found posted), so that a look reads the
// band marks and then only the members of the bands that moved on: its cost follows what
// was posted, not the number of members. The thread sleeps on the namespace's marks word,
// which posts of such members and edits of muxwaits move on. Internal to platform/.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os2.h"
#include "platform/sem_futex.h"
#include "platform/sem_objects.h"
#include "platform/thread_annotations.h"

namespace os2::sem {

// True for the muxwaits that WideWatch serves.
bool WideApplies(const MuxPart& mux);

// What a wait saw of its members: each one's event word at a look, by the member's
// identity (its object and generation), so that a wait that changes its way of looking
// (the list grew past the size of the wide watch, or shrank below it) still tells a word
// that changed since.
using Sightings = std::unordered_map<std::uint64_t, std::uint32_t>;
inline std::uint64_t Identity(const Member& member) {
  return std::uint64_t{member.objectGen.load()} << 32 | member.object.load();
}

// Under the table lock: adds delta to the wide-muxwait count of every event member that
// is still open (of one member with CountWideMember), so that the posts of exactly the
// members of wide muxwaits leave marks. Not annotated: the member edits call them from
// lambdas, whose lock needs the analysis cannot name.
void CountWideMembers(Namespace& ns, const MuxPart& mux, int delta);
void CountWideMember(Namespace& ns, std::uint32_t object, std::uint32_t gen, int delta);
// After a rebuild of the table: every count taken anew.
void RecountWideMembers(Namespace& ns) REQUIRES(ns);

// One thread's record of one muxwait. Not thread-safe: each thread has its own.
class WideWatch {
 public:
  // For a muxwait that WideApplies to. The first look of a wait
  // reports a member posted now; later looks also one posted, and maybe reset again,
  // since the look before. A full look reads every member, whatever the marks say (after
  // a sleep that no wake-up ended: a poster may have died half way). `earlier`, when not
  // null, is what this wait saw while it looked another way: the watch is built anew from
  // it. NO_ERROR with *user (the member of the lowest position), or ERROR_TIMEOUT with
  // the value of the marks word to sleep on in *sleepOn.
  APIRET Look(Namespace& ns, const Ref& mux, bool first, bool full, const Sightings* earlier, ULONG* user,
              WatchedWord* sleepOn) REQUIRES(ns);
  // What the last look saw of the members.
  Sightings Seen() const;
  // The member words read since the last call.
  std::uint64_t TakeReads() { return std::exchange(Reads, 0); }

  bool Watches(const Ref& mux) const { return MuxIndex == mux.index && MuxGen == mux.gen; }

 private:
  struct Band {
    std::uint32_t band;
    std::uint32_t done;   // the band's `done` mark at the last look
    std::uint32_t first;  // its members: Positions[first, end)
    std::uint32_t end;
  };
  // What a member was at its last look.
  enum class State : std::uint8_t { Unlisted, Posted, NoLongerPosted };

  void Build(Namespace& ns, const Ref& mux, const Sightings& before, std::uint32_t* best);
  void Visit(Namespace& ns, std::uint32_t block, std::uint32_t position, bool first, std::uint32_t* best);

  std::uint32_t MuxIndex = 0;
  std::uint32_t MuxGen = 0;  // 0: nothing built yet (a live object's generation is odd)
  std::uint32_t Edits = 0;
  std::vector<Band> Bands;
  std::vector<std::uint32_t> Positions;  // member positions, grouped by band
  std::vector<std::uint64_t> Objects;  // per position: the member's Identity
  std::vector<std::uint32_t> SeenWords;  // per position: the event word at its last look
  std::vector<State> States;        // per position
  std::vector<std::uint32_t> Posted;  // positions whose state is not Unlisted
  std::uint64_t Reads = 0;            // member words read since the last TakeReads
};

// The calling thread's watch of the muxwait, kept from one of its waits to the next.
WideWatch& WideWatchOf(const Ref& mux);

}  // namespace os2::sem
