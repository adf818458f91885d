/*
 * Fills an instance group with content, from arguments or from a stream, and hands copies of it
 * back. Either way the group leaves its scene first, then takes the new content and links portals
 * with clusters: a build finds the links by geometry, a read takes them from stored portal
 * numbers. The links are pointers into the group's two vectors, so they have to be made anew
 * whenever either vector is replaced. Light numbers in the instances must match the order of the
 * light array, hence the remap after a build and the check after a read.
 */
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>

namespace KV3D
{

namespace
{

void clearLinks(std::vector<CCluster> &clusters, std::vector<CPortal> &portals)
{
    for (CCluster &cluster : clusters)
        cluster.clearPortals();
    for (CPortal &portal : portals)
        portal.resetClusterLinks();
}

/// A portal keeps its first two clusters only, but any number may list it.
void link(CCluster &cluster, CPortal &portal)
{
    portal.setCluster(&cluster);
    cluster.addPortal(&portal);
}

void assertLightsExist(const CInstanceGroup::CInstance &instance, size_t lightCount)
{
    for (const uint8 light : instance.Light)
    {
        // The first NoLight ends the list, so entries behind it are not looked at.
        if (light == NoLight)
            break;
        kvassertAs(light < lightCount, "inst.Light[l] < _PointLightArray.getPointLights().size()");
    }
    kvassertAs(instance.LocalAmbientId == NoLight || instance.LocalAmbientId < lightCount,
               "inst.LocalAmbientId < _PointLightArray.getPointLights().size()");
}

} // namespace

CInstanceGroup::CInstanceGroup()
{
    // The surface light asserts an owner on every query, so it gets one before anything can ask.
    _SurfaceLight.setOwner(this);
}

CInstanceGroup::~CInstanceGroup()
{
    // The scene would go on lighting and walking what the group leaves there, with nothing to delete it.
    if (CScene *scene = _AddToSceneState == InScene ? findFormerScene() : nullptr)
    {
        kvwarning("An instance group destroyed while in a scene leaves it first");
        removeFromScene(*scene);
    }
    // The shape bank would otherwise signal into the group once the shapes are there.
    cancelPendingLoads();
}

void CInstanceGroup::build(const CVector &globalPos, const std::vector<CInstance> &instances,
                           const std::vector<CCluster> &clusters, const std::vector<CPortal> &portals,
                           const std::vector<CPointLightNamed> &pointLights,
                           const CIGSurfaceLight::TRetrieverGridMap *surfaceGrids, float cellSize)
{
    // Has to come before the assignments: leaving turns portal links from live cluster models back
    // to the old descriptions, by their position in the old vector.
    leaveSceneBeforeNewContent();
    _GlobalPos = globalPos;
    _InstanceDescs = instances;
    _ClusterInfos = clusters;
    _Portals = portals;
    linkPortalsByVolume();

    std::vector<uint32> lightRemap;
    // Fills the remap that the surface grids need below, and rewrites the light numbers of the
    // instances, which must therefore be in place by now.
    buildPointLightList(pointLights, lightRemap);

    if (surfaceGrids)
        _SurfaceLight.build(*surfaceGrids, cellSize, lightRemap);
    else
        _SurfaceLight.clear();
}

// A portal joins each cluster that contains all of its corners; one corner outside is enough to
// keep them apart. Clusters are tried in their stored order, which decides the two that the portal
// itself remembers.
void CInstanceGroup::linkPortalsByVolume()
{
    clearLinks(_ClusterInfos, _Portals);
    for (CPortal &portal : _Portals)
        for (CCluster &cluster : _ClusterInfos)
            if (std::ranges::all_of(portal.getWorldPoly(), [&](const CVector &p) { return cluster.contains(p); }))
                link(cluster, portal);
}

void CInstanceGroup::buildPointLightList(const std::vector<CPointLightNamed> &pointLights, std::vector<uint32> &remap)
{
    // Does nothing within a build, which has already left the scene; it matters when the lights
    // alone are replaced.
    leaveSceneBeforeNewContent();
    _PointLightArray.build(pointLights, remap);
    for (CInstance &instance : _InstanceDescs)
    {
        if (!instance.StaticLightEnabled)
            continue;
        // The numbers still follow the caller's order here, so they are checked before the remap
        // takes them as subscripts.
        assertLightsExist(instance, remap.size());
        remapStaticLights(instance.Light, instance.LocalAmbientId, remap);
    }
}

void CInstanceGroup::retrieve(CVector &globalPos, std::vector<CInstance> &instances, std::vector<CCluster> &clusters,
                              std::vector<CPortal> &portals, std::vector<CPointLightNamed> &pointLights) const
{
    globalPos = _GlobalPos;
    instances = _InstanceDescs;
    clusters = _ClusterInfos;
    portals = _Portals;
    pointLights = getPointLights();
    // Links in the copies could lead back into this group's own vectors, so they are cut on both
    // sides.
    clearLinks(clusters, portals);
}

void CInstanceGroup::getInstanceMatrix(uint32 index, CMatrix &matrix) const
{
    const CInstance &instance = getInstance(index);
    matrix.identity();
    matrix.translate(instance.Pos);
    matrix.rotate(instance.Rot);
    matrix.scale(instance.Scale);
}

// The newest fields come first in the stream, each group behind the version that introduced it. A
// version 2 record thus starts with InstanceName and DontAddToScene, then Clusters, then the
// fields common to all versions.
void CInstanceGroup::CInstance::serial(IStream &stream)
{
    // The two lights are named one by one below, so another array size would no longer match the
    // stream.
    static_assert(NumStaticLightPerInstance == 2);

    const uint32 version = stream.serialClassVersion(7);
    // Fields that an older record lacks get their defaults, not what the object held before.
    if (stream.isReading())
        *this = {};

    if (version >= 7)
        stream.serial(Visible);
    if (version >= 6)
        stream.serial(Flag6);
    if (version >= 5)
        stream.serial(DontCastShadowAlt);
    if (version >= 4)
        stream.serial(LocalAmbientId);
    if (version >= 3)
        stream.serial(NoStaticLightCompute, DontCastShadow, StaticLightEnabled, SunContribution, Light[0], Light[1]);
    if (version >= 2)
        stream.serial(InstanceName, DontAddToScene);
    if (version >= 1)
        stream.serial(Clusters);
    stream.serial(ShapeName, Pos, Rot, Scale, ParentIndex);
}

void CInstanceGroup::serial(IStream &stream)
{
    stream.serialMagicCheck(KVMISC::fourLetters("GRPT"));
    const uint32 version = stream.serialClassVersion(5);
    if (stream.isReading())
    {
        leaveSceneBeforeNewContent();
        // Files before version 1 hold no clusters or portals, and those of the group stay as they are, links and all.
        if (version >= 1)
            clearLinks(_ClusterInfos, _Portals);
        // Older streams lack some of these sections, so the members are reset first: before
        // version 5 the flag stays true, and before version 3 there are no point lights.
        _FirstFlag = true;
        _SurfaceLight.clear();
        _PointLightArray.clear();
    }

    if (version >= 5)
        stream.serial(_FirstFlag);
    if (version >= 4)
        stream.serial(_SurfaceLight);
    if (version >= 3)
        stream.serial(_PointLightArray);
    if (version >= 2)
        stream.serial(_GlobalPos);
    if (version >= 1)
    {
        // Both vectors must be complete before the loop links them, since a link stores the
        // addresses of their elements.
        stream.serial(_ClusterInfos, _Portals);
        for (CCluster &cluster : _ClusterInfos)
            serialPortalList(stream, cluster);
    }
    stream.serial(_InstanceDescs);

    // Lights come before instances in the stream, so the numbers can be compared only once both
    // are read.
    if (stream.isReading())
        checkLightIndices(stream);
}

void CInstanceGroup::serialPortalList(IStream &stream, CCluster &cluster)
{
    // When reading, this count is replaced by the one in the stream.
    uint32 count = cluster.getNumPortals();
    stream.serial(count);
    for (uint32 i = 0; i < count; ++i)
    {
        if (!stream.isReading())
        {
            // A portal is written as its position in the group's vector: a pointer to the third
            // element gives 2.
            stream.write(static_cast<sint32>(cluster.getPortal(i) - _Portals.data()));
            continue;
        }
        const auto index = stream.read<sint32>();
        stream.checkData(index >= 0 && static_cast<size_t>(index) < _Portals.size(),
                         "a cluster lists a portal that does not exist");
        link(cluster, _Portals[index]);
    }
}

void CInstanceGroup::checkLightIndices(const IStream &stream) const
{
    const auto check = [&](uint8 index)
    { stream.checkData(index < getPointLights().size(), "an instance is lit by a light that does not exist"); };

    for (const CInstance &instance : _InstanceDescs)
        if (instance.StaticLightEnabled)
            forEachStaticLight(instance.Light, instance.LocalAmbientId, check);
}

} // namespace KV3D
