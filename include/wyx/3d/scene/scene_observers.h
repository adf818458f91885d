#pragma once

#include "wyx/3d/types.h"

namespace KVMISC
{
class CPolygon2D;
}

namespace KV3D
{

/// Told when water enters and leaves a scene.
class IWaterSurfaceObserver
{
public:
    virtual ~IWaterSurfaceObserver() = default;

    /// `observerFlag` is stored in the water shape for the application alone.
    virtual void waterSurfaceAdded(const KVMISC::CPolygon2D &polygon, const CMatrix &matrix, bool observerFlag,
                                   bool usesSceneEnvMap) = 0;
    virtual void waterSurfaceRemoved(bool usesSceneEnvMap) = 0;
};

/// Told before and after the ground, and the shadows on it, are drawn.
class IDrawingObserver
{
public:
    virtual ~IDrawingObserver() = default;

    virtual void beginDrawing() = 0;
    virtual void endDrawing() = 0;
};

} // namespace KV3D
