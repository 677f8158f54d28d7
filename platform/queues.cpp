// The platform's queues: in-process, found by name within the process. Elements carry
// the writer's request word, length, address and priority; priority queues give the
// highest priority first, FIFO and LIFO queues the order of writing or its reverse. A
// write posts the event semaphore last handed to a read or peek of the queue.

#include <unistd.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/no_destructor.h"
#include "platform/os2.h"
#include "platform/thread_annotations.h"

namespace os2 {
namespace {

constexpr ULONG MaxPriority = 15;
constexpr std::size_t MaxNameLength = 255;
// DosReadQueue with an element code that is no longer in the queue.
constexpr APIRET ERROR_QUE_ELEMENT_NOT_EXIST = 341;

struct Element {
  ULONG Code;  // identifies the element for DosPeekQueue and DosReadQueue
  PID Writer;
  ULONG Request;
  ULONG Length;
  void* Data;
  BYTE Priority;
};

// The elements of one queue in reading order. Priority queues keep one lane per
// priority (lane 15 is read first); FIFO and LIFO queues use lane 0 only.
class ElementStore {
 public:
  explicit ElementStore(ULONG order) : Order(order) {}

  void Add(Element element) {
    if (Order == QUE_LIFO) {
      Lanes[0].push_front(element);
    } else {
      Lanes[LaneOf(element)].push_back(element);
    }
  }

  bool Empty() const {
    for (const auto& lane : Lanes) {
      if (!lane.empty()) return false;
    }
    return true;
  }

  // code 0: the first element; otherwise the element with that code.
  const Element* Find(ULONG code) const {
    const Element* found = nullptr;
    Visit([&](const Element& element) {
      if (code != 0 && element.Code != code) return false;
      found = &element;
      return true;
    });
    return found;
  }

  // code 0: the first element; otherwise the one after the element with that code.
  const Element* FindAfter(ULONG code) const {
    if (code == 0) return Find(0);
    const Element* found = nullptr;
    bool passed = false;
    Visit([&](const Element& element) {
      if (passed) {
        found = &element;
        return true;
      }
      passed = element.Code == code;
      return false;
    });
    return found;
  }

  void Erase(const Element& element) {
    auto& lane = Lanes[LaneOf(element)];
    for (auto it = lane.begin(); it != lane.end(); ++it) {
      if (it->Code == element.Code) {
        lane.erase(it);
        return;
      }
    }
  }

 private:
  std::size_t LaneOf(const Element& element) const { return Order == QUE_PRIORITY ? element.Priority : 0; }

  // Calls visit(element) in reading order until it answers true.
  template <typename Visitor>
  void Visit(Visitor visit) const {
    for (std::size_t lane = Lanes.size(); lane-- > 0;) {
      for (const Element& element : Lanes[lane]) {
        if (visit(element)) return;
      }
    }
  }

  const ULONG Order;
  std::array<std::deque<Element>, MaxPriority + 1> Lanes;
};

struct Queue {
  Queue(std::string key, ULONG order) : Key(std::move(key)), Elements(order) {}

  const std::string Key;
  TMutex Lock;
  std::condition_variable Arrived;
  ElementStore Elements GUARDED_BY(Lock);
  ULONG NextCode GUARDED_BY(Lock) = 1;
  HEV Notify GUARDED_BY(Lock) = 0;
  bool Closed GUARDED_BY(Lock) = false;
};

struct HandleEntry {
  std::shared_ptr<Queue> Target;
  bool Owner;  // the creator's handle: closing it ends the queue
};

// Every queue of the process by name, and every open handle.
class QueueRegistry {
 public:
  APIRET Create(HQUEUE* phq, ULONG order, const std::string& key) {
    TLock guard(Lock);
    if (ByName.count(key) != 0) return ERROR_QUE_DUPLICATE;
    auto queue = std::make_shared<Queue>(key, order);
    ByName[key] = queue;
    *phq = AddHandle(queue, true);
    return NO_ERROR;
  }

  APIRET Open(HQUEUE* phq, const std::string& key) {
    TLock guard(Lock);
    const auto found = ByName.find(key);
    if (found == ByName.end()) return ERROR_QUE_NAME_NOT_EXIST;
    *phq = AddHandle(found->second, false);
    return NO_ERROR;
  }

  // The queue that the handle reaches; null for a handle that is not open.
  std::shared_ptr<Queue> Find(HQUEUE hq) {
    TLock guard(Lock);
    const auto found = Handles.find(hq);
    return found == Handles.end() ? nullptr : found->second.Target;
  }

  // Closes the handle; the owner's close also ends the queue and every other handle.
  APIRET Close(HQUEUE hq) {
    std::shared_ptr<Queue> ended;
    {
      TLock guard(Lock);
      const auto found = Handles.find(hq);
      if (found == Handles.end()) return ERROR_QUE_INVALID_HANDLE;
      if (found->second.Owner) ended = found->second.Target;
      Handles.erase(found);
      if (ended != nullptr) {
        ByName.erase(ended->Key);
        std::erase_if(Handles, [&](const auto& entry) { return entry.second.Target == ended; });
      }
    }
    if (ended != nullptr) {
      TLock guard(ended->Lock);
      ended->Closed = true;
      ended->Arrived.notify_all();
    }
    return NO_ERROR;
  }

 private:
  HQUEUE AddHandle(const std::shared_ptr<Queue>& queue, bool owner) REQUIRES(Lock) {
    do {
      ++LastHandle;
    } while (LastHandle == 0 || Handles.count(LastHandle) != 0);
    Handles[LastHandle] = HandleEntry{queue, owner};
    return LastHandle;
  }

  TMutex Lock;
  std::unordered_map<std::string, std::shared_ptr<Queue>> ByName GUARDED_BY(Lock);
  std::unordered_map<HQUEUE, HandleEntry> Handles GUARDED_BY(Lock);
  HQUEUE LastHandle GUARDED_BY(Lock) = 0;
};

QueueRegistry& Registry() {
  static internal::NoDestructor<QueueRegistry> registry;
  return *registry;
}

// The registry key of a queue name: upper-cased ASCII letters, since names are compared
// without regard to case. False for a name that is no queue name.
bool QueueKey(const char* name, std::string* key) {
  static constexpr char Prefix[] = "\\QUEUES\\";
  if (name == nullptr) return false;
  std::string text(name);
  if (text.size() <= sizeof(Prefix) - 1 || text.size() > MaxNameLength) return false;
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (text.compare(0, sizeof(Prefix) - 1, Prefix) != 0) return false;
  *key = std::move(text);
  return true;
}

enum class Take { Remove, Keep };

// The common part of DosReadQueue and DosPeekQueue. For a peek, *code goes in as the
// element to look after (0: from the start) and comes back as the element's code.
APIRET Receive(HQUEUE hq, REQUESTDATA* request, ULONG* length, void** data, ULONG* code, ULONG wait,
               BYTE* priority, HEV hev, Take take) {
  if (request == nullptr || length == nullptr || data == nullptr || priority == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (wait != DCWW_WAIT && wait != DCWW_NOWAIT) return ERROR_INVALID_PARAMETER;
  const std::shared_ptr<Queue> queue = Registry().Find(hq);
  if (queue == nullptr) return ERROR_QUE_INVALID_HANDLE;

  TLock guard(queue->Lock);
  if (hev != 0) queue->Notify = hev;
  const ULONG wanted = *code;
  const Element* element = nullptr;
  for (;;) {
    if (queue->Closed) return ERROR_QUE_INVALID_HANDLE;
    if (wanted != 0 && queue->Elements.Find(wanted) == nullptr) return ERROR_QUE_ELEMENT_NOT_EXIST;
    element = take == Take::Remove ? queue->Elements.Find(wanted) : queue->Elements.FindAfter(wanted);
    if (element != nullptr) break;
    if (wait == DCWW_NOWAIT) return ERROR_QUE_EMPTY;
    guard.Wait(queue->Arrived);
  }
  request->pid = element->Writer;
  request->ulData = element->Request;
  *length = element->Length;
  *data = element->Data;
  *priority = element->Priority;
  *code = element->Code;
  if (take == Take::Remove) queue->Elements.Erase(*element);
  return NO_ERROR;
}

}  // namespace

APIRET DosCreateQueue(HQUEUE* phq, ULONG flags, const char* name) {
  if (phq == nullptr) return ERROR_INVALID_PARAMETER;
  const ULONG order = flags & ~QUE_CONVERT_ADDRESS;
  if (order != QUE_FIFO && order != QUE_LIFO && order != QUE_PRIORITY) return ERROR_INVALID_PARAMETER;
  std::string key;
  if (!QueueKey(name, &key)) return ERROR_QUE_INVALID_NAME;
  return Registry().Create(phq, order, key);
}

APIRET DosOpenQueue(PID* ppid, HQUEUE* phq, const char* name) {
  if (ppid == nullptr || phq == nullptr) return ERROR_INVALID_PARAMETER;
  std::string key;
  if (!QueueKey(name, &key)) return ERROR_QUE_INVALID_NAME;
  const APIRET rc = Registry().Open(phq, key);
  if (rc == NO_ERROR) *ppid = DosCurrentProcessId();
  return rc;
}

APIRET DosCloseQueue(HQUEUE hq) { return Registry().Close(hq); }

APIRET DosWriteQueue(HQUEUE hq, ULONG request, ULONG length, void* data, ULONG priority) {
  if (priority > MaxPriority) return ERROR_QUE_INVALID_PRIORITY;
  const std::shared_ptr<Queue> queue = Registry().Find(hq);
  if (queue == nullptr) return ERROR_QUE_INVALID_HANDLE;
  HEV notify;
  {
    TLock guard(queue->Lock);
    if (queue->Closed) return ERROR_QUE_INVALID_HANDLE;
    const ULONG code = queue->NextCode++;
    if (queue->NextCode == 0) queue->NextCode = 1;
    queue->Elements.Add(Element{code, DosCurrentProcessId(), request, length, data, static_cast<BYTE>(priority)});
    notify = queue->Notify;
    queue->Arrived.notify_all();
  }
  // Posted after the element is in place, so a reader that wakes always finds it. A
  // semaphore that is posted already, or was closed meanwhile, is no failure of the write.
  if (notify != 0) DosPostEventSem(notify);
  return NO_ERROR;
}

APIRET DosReadQueue(HQUEUE hq, REQUESTDATA* request, ULONG* length, void** data, ULONG element, ULONG wait,
                    BYTE* priority, HEV hev) {
  ULONG code = element;
  return Receive(hq, request, length, data, &code, wait, priority, hev, Take::Remove);
}

APIRET DosPeekQueue(HQUEUE hq, REQUESTDATA* request, ULONG* length, void** data, ULONG* element, ULONG wait,
                    BYTE* priority, HEV hev) {
  if (element == nullptr) return ERROR_INVALID_PARAMETER;
  return Receive(hq, request, length, data, element, wait, priority, hev, Take::Keep);
}

}  // namespace os2
