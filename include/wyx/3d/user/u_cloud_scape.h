#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

struct CCloudScapeParams;

/// A sky of clouds around the scene's camera. Made and deleted by the scene user; `init` comes first.
class UCloudScape
{
public:
    virtual ~UCloudScape() = default;

    /// Null takes the default parameters.
    virtual void init(const CCloudScapeParams *params = nullptr) = 0;
    /// Reached by a transition.
    virtual void setParams(const CCloudScapeParams &params) = 0;
    /// Seconds since the last call, with the scene's current camera.
    virtual void anim(double dt) = 0;
    virtual void render() = 0;
    virtual uint32 computeMemorySize() const = 0;
    virtual void setBillboardQuality(float quality) = 0;
    /// Half-cloud steps for each 0.04 s. A rate above CCloudScape::MaxHalfCloudRate is refused with a warning, and the
    /// rate stays as it was.
    virtual void setHalfCloudRate(uint32 rate) = 0;
    virtual bool isDebugWireframe() const = 0;
    virtual void setDebugWireframe(bool on) = 0;
};

} // namespace KV3D
