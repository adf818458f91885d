#pragma once

#include "wyx/misc/event/event_emitter.h"
#include "wyx/misc/event/event_listener.h"
#include "wyx/misc/event/events.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace KVMISC
{

/// Carries events from emitters to listeners, on one thread. It borrows both: remove them before they are destroyed.
class CEventServer
{
public:
    virtual ~CEventServer() = default;

    void postEvent(std::unique_ptr<CEvent> event);

    /// Collects from every emitter, then dispatches all pending events, also those that listeners post meanwhile.
    void pump(bool allWindows = false);

    /// The listeners of a type are called in the order of addition, as often as they were added.
    void addListener(CClassId type, IEventListener *listener);

    /// Undoes one addListener. A listener may do so while it is being called.
    void removeListener(CClassId type, IEventListener *listener);

    void addEmitter(IEventEmitter *emitter);
    void removeEmitter(IEventEmitter *emitter);

protected:
    /// Dispatches one event. An override that returns false becomes the event's owner.
    virtual bool pumpEvent(CEvent *event);

private:
    std::map<CClassId, std::vector<IEventListener *>> _Listeners;
    std::vector<IEventEmitter *> _Emitters;
    std::deque<std::unique_ptr<CEvent>> _Events;
    bool _Pumping = false;
};

} // namespace KVMISC
