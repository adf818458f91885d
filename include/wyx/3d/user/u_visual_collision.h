#pragma once

#include "wyx/3d/light/light_influence_interpolator.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rgba.h"

#include <vector>

namespace KV3D
{

class CVisualCollisionMesh;
class UDriver;
class ULandscape;

/// A handle on a collision mesh; it owns nothing.
class UVisualCollisionMesh
{
public:
    UVisualCollisionMesh() = default;
    explicit UVisualCollisionMesh(CVisualCollisionMesh *mesh) : _Mesh(mesh) {}

    bool empty() const { return _Mesh == nullptr; }
    CVisualCollisionMesh *getMeshPtr() const { return _Mesh; }

private:
    CVisualCollisionMesh *_Mesh = nullptr;
};

/// A point that snaps to the ground that is drawn. Deleted by its manager.
class UVisualCollisionEntity
{
public:
    virtual ~UVisualCollisionEntity() = default;

    /// False where there is no ground under or over the position.
    virtual bool snapToLandscape(CVector &position, CVector &normal) = 0;
    virtual bool snapToLandscape(CVector &position) = 0;
    virtual void setGroundTest(bool on) = 0;
    virtual void setCeilingTest(bool on) = 0;
    virtual bool getGroundTest() const = 0;
    virtual bool getCeilingTest() const = 0;
    virtual void setSnapToDisplayedSurface(bool on) = 0;
    virtual bool getSnapToDisplayedSurface() const = 0;
    virtual bool getSurfaceInfo(const CVector &position, uint32 &surfaceData) = 0;
    virtual bool getStaticLightSetup(KVMISC::CRGBA sunAmbient, const CVector &position,
                                     std::vector<CPointLightInfluence> &pointLights, uint8 &sunContribution,
                                     KVMISC::CRGBA &localAmbient) = 0;
    virtual void drawDebugGrid(UDriver &driver) = 0;
};

/// Collision against the landscape of a scene and the meshes registered in it. Made and deleted by the scene user.
class UVisualCollisionManager
{
public:
    struct CMeshInstanceColInfo
    {
        UVisualCollisionMesh Mesh;
        const CMatrix *WorldMatrix = nullptr;
        const KVMISC::CAxisBox *WorldBox = nullptr;
        uint32 Id = 0;
    };

    virtual ~UVisualCollisionManager() = default;

    /// A landscape user of the same layer.
    virtual void setLandscape(ULandscape *landscape) = 0;
    virtual UVisualCollisionEntity *createEntity() = 0;
    virtual void deleteEntity(UVisualCollisionEntity *entity) = 0;
    virtual void setSunContributionCurve(float power, float threshold) = 0;
    virtual void setViewerInside(bool inside) = 0;
    /// The free fraction of the way, 1 when nothing is met.
    virtual float getSweepCollision(const CVector &start, const CVector &end, float radius, bool cone) = 0;
    virtual bool getSegmentCollision(const CVector &start, const CVector &end, bool landscapeOnly) = 0;
    /// 0 for an empty handle; else the identifier to remove it with.
    virtual uint32 addCollisionMesh(const UVisualCollisionMesh &mesh, const CMatrix &worldMatrix,
                                    bool skipWhenViewerInside, bool skipWhenViewerOutside) = 0;
    virtual void removeCollisionMesh(uint32 id) = 0;
    virtual void getCollisionMeshes(const KVMISC::CAxisBox &box, std::vector<CMeshInstanceColInfo> &meshes) = 0;
};

} // namespace KV3D
