#pragma once

namespace KVMISC
{

class CEventServer;

/// A source of events, such as a driver's window.
class IEventEmitter
{
public:
    virtual ~IEventEmitter() = default;

    /// Posts to the server what has happened since the last call. `allWindows` is the flag given to the server's pump.
    virtual void collectEvents(CEventServer &server, bool allWindows) = 0;
};

} // namespace KVMISC
