// HandOver: matching the events of a reloaded file with the running ones, by name.

#include "events/hand_over.h"

void HandOver(TEventList& fresh, TEventList& running) {
  for (std::size_t i = 0; i < fresh.Count(); ++i) {
    TEvent& event = *fresh.At(i);
    const bool first = fresh.FindByName(event.Name) == &event;
    TEvent* old = first ? running.FindByName(event.Name) : nullptr;
    event.MakeNamedObjects(old != nullptr);
    if (old != nullptr) event.TakeOver(*old);
  }
}
