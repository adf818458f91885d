#pragma once

#include "wyx/3d/user/ptr_set.h"
#include "wyx/3d/user/u_visual_collision.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"

#include <vector>

namespace KV3D
{

class CSceneUser;
class CVisualCollisionEntity;

class CVisualCollisionEntityUser final : public UVisualCollisionEntity
{
public:
    explicit CVisualCollisionEntityUser(CVisualCollisionManager &manager);
    /// The manager deletes the entity.
    ~CVisualCollisionEntityUser() override;

    bool snapToLandscape(CVector &position, CVector &normal) override;
    bool snapToLandscape(CVector &position) override;
    void setGroundTest(bool on) override;
    void setCeilingTest(bool on) override;
    bool getGroundTest() const override;
    bool getCeilingTest() const override;
    void setSnapToDisplayedSurface(bool on) override;
    bool getSnapToDisplayedSurface() const override;
    bool getSurfaceInfo(const CVector &position, uint32 &surfaceData) override;
    bool getStaticLightSetup(KVMISC::CRGBA sunAmbient, const CVector &position,
                             std::vector<CPointLightInfluence> &pointLights, uint8 &sunContribution,
                             KVMISC::CRGBA &localAmbient) override;
    void drawDebugGrid(UDriver &driver) override;

private:
    CVisualCollisionManager &_Manager;
    CVisualCollisionEntity *_Entity;
};

class CVisualCollisionManagerUser final : public UVisualCollisionManager
{
public:
    CVisualCollisionManagerUser() = default;
    CVisualCollisionManagerUser(const CVisualCollisionManagerUser &) = delete;
    CVisualCollisionManagerUser &operator=(const CVisualCollisionManagerUser &) = delete;
    /// Every scene that took it for its shadows lets go of it; then its entities go, then the manager.
    ~CVisualCollisionManagerUser() override;

    CVisualCollisionManager &getVisualCollisionManager() { return _Manager; }

    /// The scenes, of any driver user, that cast their shadows on it. A scene notes itself when it takes the manager
    /// and forgets itself when it takes another or goes.
    void noteShadowScene(CSceneUser &scene);
    void forgetShadowScene(CSceneUser &scene);

    void setLandscape(ULandscape *landscape) override;
    UVisualCollisionEntity *createEntity() override;
    void deleteEntity(UVisualCollisionEntity *entity) override;
    void setSunContributionCurve(float power, float threshold) override;
    void setViewerInside(bool inside) override;
    float getSweepCollision(const CVector &start, const CVector &end, float radius, bool cone) override;
    bool getSegmentCollision(const CVector &start, const CVector &end, bool landscapeOnly) override;
    uint32 addCollisionMesh(const UVisualCollisionMesh &mesh, const CMatrix &worldMatrix, bool skipWhenViewerInside,
                            bool skipWhenViewerOutside) override;
    void removeCollisionMesh(uint32 id) override;
    void getCollisionMeshes(const KVMISC::CAxisBox &box, std::vector<CMeshInstanceColInfo> &meshes) override;

private:
    CVisualCollisionManager _Manager;
    CPtrSet<CVisualCollisionEntityUser> _Entities;
    std::vector<CSceneUser *> _ShadowScenes;
};

} // namespace KV3D
