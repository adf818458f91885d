#pragma once

#include "wyx/3d/scene/shape.h"

#include <atomic>
#include <memory>

namespace KV3D
{

/// Where the loading thread leaves a shape. Both sides hold it through a shared pointer, so either may let go first.
class CShapeLoadSlot
{
public:
    /// For the loading thread, once. Null reports a failure.
    void finish(std::unique_ptr<IShape> shape)
    {
        _Shape = std::move(shape);
        _Finished.store(true, std::memory_order_release);
    }

    bool isFinished() const { return _Finished.load(std::memory_order_acquire); }
    /// Only when finished. Null after a failure.
    std::unique_ptr<IShape> takeShape() { return std::move(_Shape); }

private:
    std::unique_ptr<IShape> _Shape;
    std::atomic<bool> _Finished = false;
};

} // namespace KV3D
