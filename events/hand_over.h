#pragma once
// HandOver: the events of a reloaded file take over from those that run. fresh was built
// without named objects and has proved good as a whole; each of its events gets them now.
// The first event of a name that running has too is kept: it opens the named objects of
// running's first event of that name (its mutex, its semaphore with its posts) and takes
// over that event's state (TEvent::TakeOver). Every other event creates its objects as
// at start, so a second event of one name fails as it does there. Called while no watcher
// asks the events of either list.

#include "events/event_list.h"

void HandOver(TEventList& fresh, TEventList& running);
