#pragma once
// TEvent: a named command block with a trigger, and the run protocol every event shares
// (its own named mutex, CurrentEvent, the log lines around a run). The classes of the
// trigger types derive from it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "exec/command_list.h"
#include "os/semaphore.h"
#include "platform/file_change.h"

enum TEventType : std::int32_t {
  evFlag = 1, evNone = 2, evSemaphore = 3, evTime = 4, evMask = 5, evChange = 6, evEvaluate = 7,
};

// Whether an event makes its named objects when it is built: its mutex, a SEMAPHORE
// event its semaphore. The daemon's events do. A tool that builds events only to look at
// them says NotMade, so that the namespace stays as it was; such events are never executed.
enum class TNamedObjects { Made, NotMade };

// Whether a FLAG or MASK event may be found due again: cleared when a check finds it due,
// set again once its flag was processed or its run ended. An event of a reloaded file
// that replaces one with the same trigger shares the state, so that a run requested
// before the reload keeps the new definition from running for the same file until it
// has ended. Any thread.
class TArmed {
 public:
  operator bool() const { return State->load(); }
  TArmed& operator=(bool armed) {
    State->store(armed);
    return *this;
  }
  void Share(const TArmed& other) { State = other.State; }

 private:
  std::shared_ptr<std::atomic<bool>> State = std::make_shared<std::atomic<bool>>(true);
};

class TEvent {
 public:
  // The common part of every event's construction: the command block has been read by
  // the caller; this creates the event's mutex, unless NotMade, and logs its result.
  TEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
         std::unique_ptr<TCommandList> commands, TNamedObjects objects = TNamedObjects::Made);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  virtual ~TEvent();

  virtual std::int32_t GetType() const = 0;
  virtual std::int32_t GetPriority() const { return Priority; }
  // Asked by the event's watcher once per pass; true means run now.
  virtual bool Check() { return Test(); }
  virtual bool Test() { return false; }
  // Runs the block once and gives back its outcome; a run refused as busy ran nothing
  // and did not fail.
  virtual TRunOutcome Execute();
  virtual void AfterExecute() {}
  // The file whose folder tells, by changing, that the event may have become due: a flag
  // file, a mask's pattern, a watched file; empty for the events that no file makes due.
  virtual std::string WatchedPath() const { return {}; }
  // Whether news of an entry of the folder of WatchedPath may have made the event due:
  // name is the entry's name there (empty when the news is of the folder itself). What
  // cannot make it due (a write to another file, a file of the mask that was there
  // before) must answer false: the flag watcher asks the event early only for this.
  virtual bool WokenBy(const std::string& name, os2::TFileChange change) const;

  bool HasComment() const { return !Comment.empty(); }

  // The named objects of an event built with NotMade, made once the whole file it came
  // from proved good (a reload). kept: an event of this name runs already and has them,
  // so they are opened rather than created; the one mutex then keeps the two definitions
  // from running at once.
  virtual void MakeNamedObjects(bool kept);
  // Called on the event of a reloaded file that replaces old, the event of that name in
  // the running list, while no watcher asks either of them: it goes on from where old
  // was (its flag state, its file stamp, its schedule) when its trigger is the same.
  virtual void TakeOver(TEvent& old);

  std::string Name;
  TMutexSem Mutex;
  std::string Comment;  // empty: none
  std::uint16_t Group;
  std::unique_ptr<TCommandList> Commands;
  std::int32_t Priority;
  // Runs of the block begun and ended so far (a run refused as busy is neither), and a
  // semaphore posted after each run while it is set: so the flag watcher tells the
  // changes an event's own run made from everybody else's.
  std::atomic<std::uint32_t> RunsBegun{0};
  std::atomic<std::uint32_t> RunsEnded{0};
  std::atomic<os2::HEV> RunEndSem{0};
};

// The event whose block this thread is executing; null outside Execute. Declared
// constinit so that other files reach it directly, without a thread-local wrapper call.
extern thread_local constinit TEvent* CurrentEvent;

class TNoneEvent : public TEvent {
 public:
  using TEvent::TEvent;
  std::int32_t GetType() const override { return evNone; }
};
