#pragma once

namespace KVMISC
{

class CEvent;

class IEventListener
{
public:
    virtual ~IEventListener() = default;

    /// What the server calls: hands the event to the hook when there is one, and otherwise to `process`.
    virtual void notify(const CEvent &event)
    {
        if (_Hook)
            _Hook->notify(event);
        else
            process(event);
    }

    virtual void process(const CEvent &event) = 0;

    /// The hook is borrowed; null removes it.
    void setHook(IEventListener *hook) { _Hook = hook; }

private:
    IEventListener *_Hook = nullptr;
};

} // namespace KVMISC
