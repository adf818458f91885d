#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace KV3D
{

/// Where the loading thread leaves its result. Both sides hold it through a shared pointer, so either may let go first.
template <class T>
class CLoadSlot
{
public:
    /// For the loading thread, once. Null reports a failure.
    void finish(std::unique_ptr<T> result)
    {
        _Result = std::move(result);
        _Finished.store(true, std::memory_order_release);
    }

    bool isFinished() const { return _Finished.load(std::memory_order_acquire); }
    /// Only when finished. Null after a failure.
    std::unique_ptr<T> take() { return std::move(_Result); }

private:
    std::unique_ptr<T> _Result;
    std::atomic<bool> _Finished = false;
};

} // namespace KV3D
