#include "wyx/misc/event/event_server.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <utility>

namespace KVMISC
{

namespace
{

/// Raises a flag until the end of the scope, however that comes.
class CRaisedFlag
{
public:
    explicit CRaisedFlag(bool &flag) : _Flag(flag), _Previous(std::exchange(flag, true)) {}
    ~CRaisedFlag() { _Flag = _Previous; }

private:
    bool &_Flag;
    bool _Previous;
};

/// Lets `visit` change the list: those that it adds wait for the next time, those that it removes are passed over.
template <class T, class TVisitor>
void forEachStillListed(const std::vector<T *> &list, const TVisitor &visit)
{
    for (T *item : std::vector<T *>(list))
    {
        if (std::find(list.begin(), list.end(), item) != list.end())
            visit(*item);
    }
}

} // namespace

void CEventServer::postEvent(std::unique_ptr<CEvent> event)
{
    _Events.push_back(std::move(event));
}

void CEventServer::pump(bool allWindows)
{
    kvassert(!_Pumping);
    const CRaisedFlag pumping(_Pumping);

    forEachStillListed(_Emitters, [&](IEventEmitter &emitter) { emitter.collectEvents(*this, allWindows); });
    while (!_Events.empty())
    {
        std::unique_ptr<CEvent> event = std::move(_Events.front());
        _Events.pop_front();
        if (!pumpEvent(event.get()))
            static_cast<void>(event.release());
    }
}

bool CEventServer::pumpEvent(CEvent *event)
{
    if (const auto listeners = _Listeners.find(event->getType()); listeners != _Listeners.end())
        forEachStillListed(listeners->second, [event](IEventListener &listener) { listener.notify(*event); });
    return true;
}

void CEventServer::addListener(CClassId type, IEventListener *listener)
{
    _Listeners[type].push_back(listener);
}

void CEventServer::removeListener(CClassId type, IEventListener *listener)
{
    // An emptied list stays in the map, because pumpEvent may be walking it.
    std::vector<IEventListener *> &listeners = _Listeners[type];
    if (const auto found = std::find(listeners.begin(), listeners.end(), listener); found != listeners.end())
        listeners.erase(found);
}

void CEventServer::addEmitter(IEventEmitter *emitter)
{
    _Emitters.push_back(emitter);
}

void CEventServer::removeEmitter(IEventEmitter *emitter)
{
    std::erase(_Emitters, emitter);
}

} // namespace KVMISC
