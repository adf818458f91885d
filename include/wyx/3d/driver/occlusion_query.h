#pragma once

#include "wyx/misc/types.h"

namespace KV3D
{

/// Counts the samples that pass the depth test between `begin` and `end`. Its driver makes and frees it.
class IOcclusionQueryObject
{
public:
    enum TResult
    {
        Pending,
        Occluded,
        NotOccluded
    };

    virtual ~IOcclusionQueryObject() = default;

    virtual void begin() = 0;
    virtual void end() = 0;
    virtual TResult getOcclusionResult() = 0;
    virtual uint32 getVisibleSampleCount() = 0;
};

} // namespace KV3D
