#pragma once

#include "wyx/misc/runtime/progress_callback.h"

#include <cstddef>

namespace KVMISC
{

/// Reports the start of step `index` of `count`, and narrows the callback's range to that step while it lives.
class CProgressStep
{
public:
    /// `progress` may be null.
    CProgressStep(IProgressCallback *progress, std::size_t index, std::size_t count) : _Progress(progress)
    {
        if (!_Progress)
            return;
        const float start = static_cast<float>(index) / static_cast<float>(count);
        _Progress->progress(start);
        _Progress->pushCropedValues(start, static_cast<float>(index + 1) / static_cast<float>(count));
    }

    CProgressStep(const CProgressStep &) = delete;
    CProgressStep &operator=(const CProgressStep &) = delete;

    ~CProgressStep()
    {
        if (_Progress)
            _Progress->popCropedValues();
    }

private:
    IProgressCallback *_Progress;
};

/// Calls `work` for each item, as one step of `progress`.
template <class TItems, class TWork>
void forEachWithProgress(const TItems &items, IProgressCallback *progress, TWork work)
{
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        const CProgressStep step(progress, index, items.size());
        work(items[index]);
    }
}

} // namespace KVMISC
