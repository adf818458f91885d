/*
 * Maps the progress of nested steps into the range of the step around them, using a stack of
 * ranges.
 */
#include "wyx/misc/runtime/progress_callback.h"

#include "wyx/misc/log/debug.h"

namespace KVMISC
{

float IProgressCallback::getCropedValue(float fraction) const
{
    const CRange &range = _CropedValues.back();
    return range.Min + (range.Max - range.Min) * fraction;
}

void IProgressCallback::pushCropedValues(float from, float to)
{
    // Both bounds are relative to the current range: inside 0.5 to 1, pushing 0 and 0.5 gives 0.5
    // to 0.75.
    _CropedValues.push_back({getCropedValue(from), getCropedValue(to)});
}

void IProgressCallback::popCropedValues()
{
    const bool isNarrowed = _CropedValues.size() > 1;
    kvassertAs(isNarrowed, "_CropedValues.size ()>1");
    // The outermost range must stay, as getCropedValue reads the last one unchecked.
    if (isNarrowed)
        _CropedValues.pop_back();
}

} // namespace KVMISC
