/*
 * Holds the landscape and the placed collision meshes, and answers sweeps, segment tests and
 * shadow drawing against them. Meshes are found in two steps: the grid selects candidates for a
 * box, then a test of world boxes narrows them before a mesh is asked. The selection is stored in
 * the grid itself, so each query replaces the one before, and a loop over it must not start
 * another. Collision results are fractions of the way, where 1 means that nothing is hit.
 */
#include "wyx/3d/visual_collision/visual_collision_manager.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/visual_collision/sweep_query.h"
#include "wyx/3d/visual_collision/visual_collision_entity.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <cmath>
#include <utility>

using KVMISC::CAxisBox;

namespace KV3D
{

namespace
{

/// A light that runs against the shadow's direction whitens, and so spares, the faces turned away from the caster.
void fadeShadowOnBackFaces(IDriver &driver, const CShadowMap &shadowMap, CMaterial &material)
{
    CLight light;
    light.setupDirectional(CRGBA::Black, CRGBA::White, CRGBA::Black, -shadowMap.ProjectionMatrix.getJ());
    driver.setLight(0, light);
    material.setLighting(true, material.getColor(), CRGBA::Black, CRGBA::White, CRGBA::Black);
}

} // namespace

CVisualCollisionManager::CVisualCollisionManager()
{
    _MeshGrid.create(64, 20);
    setSunContributionCurve(0.5f, 0.5f);
    _ShadowIndexBuffer.setName("CVisualCollisionManager");
}

CVisualCollisionManager::~CVisualCollisionManager() = default;

void CVisualCollisionManager::setLandscape(CLandscape *landscape)
{
    // A landscape at the address of a freed one reads as another one, since the freed one reads null.
    if (landscape == _Landscape.get())
        return;
    _Landscape = landscape;
    // Entities compare this count with the one they last saw, and drop their tiles when it
    // differs.
    ++_LandscapeBinding;
}

CVisualCollisionEntity *CVisualCollisionManager::createEntity()
{
    return new CVisualCollisionEntity(*this);
}

// The entity gives its blocks back to this manager while it is destroyed, so entities have to be
// deleted before the manager is.
void CVisualCollisionManager::deleteEntity(CVisualCollisionEntity *entity)
{
    delete entity;
}

void CVisualCollisionManager::setSunContributionCurve(float power, float threshold)
{
    const double exponent = std::clamp(power, 0.f, 1.f);
    // With power and threshold at 0.5, lumel 32 gives 32 / 255 / 0.5 = 0.251, whose root 0.501
    // becomes 127. An exponent of 0 makes every entry 255, lumel 0 included, since pow(0, 0) is 1.
    for (uint32 lumel = 0; lumel < _SunContributions.size(); ++lumel)
        _SunContributions[lumel] = KVMISC::floorToByte(std::pow(lumel / 255.0 / threshold, exponent) * 255);
}

uint32 CVisualCollisionManager::addCollisionMesh(CVisualCollisionMesh *mesh, const CMatrix &worldMatrix,
                                                 bool skipWhenViewerInside, bool skipWhenViewerOutside)
{
    // The 0 returned here stands for no mesh added.
    if (!mesh)
        return 0;
    const uint32 id = _NextMeshId++;
    const CAxisBox box = mesh->computeWorldBBox(worldMatrix);
    CMeshInstanceCol &instance = _Meshes[id];
    // The grid stores the address of the map's own element, which stays put while other meshes
    // come and go. The node it returns is kept for the removal.
    instance = {mesh,
                worldMatrix,
                box,
                id,
                skipWhenViewerInside,
                skipWhenViewerOutside,
                _MeshGrid.insert(box.getMin(), box.getMax(), &instance)};
    return id;
}

void CVisualCollisionManager::removeCollisionMesh(uint32 id)
{
    // The extracted entry keeps the instance alive until the grid has let go of its pointer. An
    // unknown id does nothing.
    if (const auto entry = _Meshes.extract(id))
        _MeshGrid.erase(entry.mapped().GridNode);
}

void CVisualCollisionManager::getCollisionMeshes(const CAxisBox &box, std::vector<const CMeshInstanceCol *> &found)
{
    // The pointers found lead into _Meshes and end with the removal of their mesh. Instances that
    // the viewer's place would skip are listed too.
    found.clear();
    _MeshGrid.select(box.getMin(), box.getMax());
    for (const CMeshInstanceCol *instance : _MeshGrid)
        if (box.intersect(instance->WorldBox))
            found.push_back(instance);
}

float CVisualCollisionManager::getFreeFraction(const CMeshInstanceCol &instance, const CSweepQuery &query) const
{
    // The cheap tests come first; a skipped, missing or distant mesh leaves the whole way free.
    if (isSkipped(instance) || !instance.Mesh || !query.getBBox().intersect(instance.WorldBox))
        return 1;
    return instance.Mesh->getCameraCollision(instance.WorldMatrix, query);
}

float CVisualCollisionManager::getSweepCollision(const CVector &start, const CVector &end, float radius, bool cone)
{
    float fraction = _Landscape ? _Landscape->getCameraCollision(start, end, radius, cone) : 1;

    CSweepQuery query;
    query.initVolume(start, end, radius, cone);
    _MeshGrid.select(query.getBBox().getMin(), query.getBBox().getMax());
    // The nearest obstacle wins: 0.8 from the landscape with 0.5 and 1 from two meshes gives 0.5.
    for (const CMeshInstanceCol *instance : _MeshGrid)
        fraction = std::min(fraction, getFreeFraction(*instance, query));
    return fraction;
}

bool CVisualCollisionManager::getSegmentCollision(const CVector &start, const CVector &end, bool landscapeOnly)
{
    if (_Landscape && _Landscape->getSegmentCollision(start, end) < 1)
        return true;
    if (landscapeOnly)
        return false;

    CSweepQuery query;
    query.initSegment(start, end);
    _MeshGrid.select(query.getBBox().getMin(), query.getBBox().getMax());
    // Any hit will do, so the search stops at the first mesh that blocks the segment, unlike the
    // sweep above, which needs the least fraction.
    return std::any_of(_MeshGrid.begin(), _MeshGrid.end(),
                       [&](const CMeshInstanceCol *instance) { return getFreeFraction(*instance, query) < 1; });
}

void CVisualCollisionManager::receiveShadowMap(IDriver &driver, const CShadowMap &shadowMap, const CVector &casterPos,
                                               CMaterial &material, const CShadowProjector &projector)
{
    const CAxisBox box = shadowMap.getWorldBox(casterPos);
    const CShadowContext context{driver, shadowMap, casterPos, box, projector, material, _ShadowIndexBuffer};
    // Taken before the lighting setup changes the material, to be put back at the end.
    const CRGBA shadowColor = material.getColor();

    bool lit = false;
    _MeshGrid.select(box.getMin(), box.getMax());
    for (const CMeshInstanceCol *instance : _MeshGrid)
    {
        if (isSkipped(*instance))
            continue;
        // The light is set up once, at the first instance that is not skipped; with none, neither
        // driver nor material is touched.
        if (!std::exchange(lit, true))
            fadeShadowOnBackFaces(driver, shadowMap, material);
        if (instance->Mesh && box.intersect(instance->WorldBox))
            instance->Mesh->receiveShadowMap(instance->WorldMatrix, context);
    }

    if (lit)
    {
        material.setLighting(false);
        material.setColor(shadowColor);
    }
}

} // namespace KV3D
