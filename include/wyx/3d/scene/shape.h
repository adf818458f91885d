#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/stream/streamable.h"

#include <vector>

namespace KVMISC
{
class CAxisBox;
}

namespace KV3D
{

class CRenderTrav;
class CScene;
class CTransformShape;
class IDriver;
class IMeshGeom;

/// Something that can be placed in a scene any number of times. Its instances share it through counted pointers.
class IShape : public CRefCount, public KVMISC::IStreamable
{
public:
    static constexpr float NoDistMax = -1;

    /// How far from the camera instances made from now on are shown; any negative value, or NaN, stands for no limit.
    void setDistMax(float distMax) { _DistMax = distMax >= 0 ? distMax : NoDistMax; }
    float getDistMax() const { return _DistMax; }

    /// The scene owns the model, and the model holds this shape.
    virtual CTransformShape *createInstance(CScene &scene);

    /// Whether an instance may be visible. The planes are in world space and face outwards.
    virtual bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix);
    virtual void render(IDriver *driver, CTransformShape *instance, bool opaquePass) = 0;
    /// Uploads every texture now rather than in the first frame that shows it.
    virtual void flushTextures(IDriver &driver, uint32 selectedTexture) = 0;

    /// In the shape's own space.
    virtual void getAxisBox(KVMISC::CAxisBox &box) const;
    /// Adds the instance to the scene's profile results.
    virtual void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *instance, bool opaquePass);
    virtual float getNumTriangles(float distance) = 0;
    /// Whether the driver attenuates point lights for each vertex, rather than the scene once for each instance.
    virtual bool useLocalAttenuation() const { return false; }
    /// The geometry that the opaque pass may batch in place of calling `render`, or null.
    virtual IMeshGeom *getBlockRenderGeom(CTransformShape *instance, float &polygonCount) const;
    /// Keeps a copy of the geometry in main memory, for ray tests.
    virtual void buildGeometryCopy() {}

protected:
    float _DistMax = NoDistMax;
};

} // namespace KV3D
