#pragma once

#include <string>
#include <vector>

namespace KVMISC
{

/// Through this a long operation tells how far it has come. Around a sub-step the caller pushes the part of its own
/// range that the step covers; the step then reports from 0 to 1 as if it were alone.
class IProgressCallback
{
public:
    virtual ~IProgressCallback() = default;

    /// `fraction` runs from 0 to 1 within the current range; getCropedValue places it in the whole.
    virtual void progress([[maybe_unused]] float fraction) {}

    float getCropedValue(float fraction) const;
    void pushCropedValues(float from, float to);
    void popCropedValues();

    /// What the operation is doing, for whoever shows the progress.
    std::string DisplayText;

private:
    struct CRange
    {
        float Min;
        float Max;
    };

    std::vector<CRange> _CropedValues = {{0, 1}};
};

} // namespace KVMISC
