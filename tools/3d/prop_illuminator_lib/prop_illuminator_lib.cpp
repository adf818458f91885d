/*
 * Prepares what the instance lighter needs for one group, runs it, and writes debug meshes on
 * request. lightIg collects the shadow triangles and the point lights, has sampleSurfaces lay
 * grids over the group's floors, and passes the triangles and grids to light(). The debug meshes
 * are built last, from the same grids.
 */
#include "prop_illuminator_lib.h"

#include "surface_sampling.h"
#include "wyx/3d/scene/shape_stream.h"

#include <optional>
#include <vector>

namespace KV3D
{
namespace
{

std::vector<CInstanceLighter::CTriangle> gatherObstacles(CInstanceLighter &lighter, const CInstanceGroup &group,
                                                         CShapeCache &shapes)
{
    std::vector<CInstanceLighter::CTriangle> obstacles;
    for (uint32 index = 0; index < group.getNumInstance(); ++index)
    {
        lighter.progressAt("Loading Shapes obstacles", index, group.getNumInstance());
        const CInstanceGroup::CInstance &instance = group.getInstance(index);
        // The name test comes last, so it reports only instances that would otherwise cast a
        // shadow.
        if (!instance.DontCastShadow && !instance.DontCastShadowAlt && !reportIfCollisionPrimitive(instance.ShapeName))
            CInstanceLighter::addInstanceTriangles(group, index, shapes, obstacles, static_cast<sint32>(index));
    }
    return obstacles;
}

void writeDebugShapes(const CIGSurfaceLightBuild &build, const CInstanceGroup &litGroup,
                      const CPropIlluminatorLib::CSurfaceLightSetup &setup)
{
    constexpr float heightAboveFloor = 0.1f;
    // Corners are stored CellRaytraceDeltaZ above the floor, and the offset takes that off again:
    // with 1.5 it is -1.4, so a corner stored at 11.5 over a floor at 10 is drawn at 10.1.
    const CVector offset(0, 0, heightAboveFloor - setup.CellRaytraceDeltaZ);
    CMesh::CMeshBuildData geometry;
    CMeshBase::CMeshBaseBuildData base;
    const auto writeTo = [&](const std::string &path)
    {
        CMesh mesh;
        mesh.build(base, geometry);
        writeShapeFile(path, mesh);
    };

    build.buildSunDebugMesh(geometry, base, offset);
    writeTo(setup.DebugSunShapeFile);
    build.buildPLDebugMesh(geometry, base, offset, litGroup);
    writeTo(setup.DebugPointLightShapeFile);
}

} // namespace

void CPropIlluminatorLib::lightIg(CInstanceLighter &lighter, const CInstanceGroup &igIn, CInstanceGroup &igOut,
                                  CInstanceLighter::CLightDesc &lightDesc, const CSurfaceLightSetup &setup,
                                  const char *igName)
{
    // Set anew on each call, because the caller may use one description for many groups.
    lightDesc.NoSunContribution = !igIn.getFirstFlag();
    igOut.setFirstFlag(igIn.getFirstFlag());

    CShapeCache shapes(lightDesc.UserShapeMap);
    std::vector<CInstanceLighter::CTriangle> obstacles;
    if (lightDesc.Shadow)
        obstacles = gatherObstacles(lighter, igIn, shapes);
    for (const CPointLightNamed &light : igIn.getPointLights())
        lighter.addStaticPointLight(light, igName);

    std::optional<CIGSurfaceLightBuild> build;
    if (setup.RetrieverBank && setup.GlobalRetriever)
        build = sampleSurfaces(lighter, setup, lightDesc.OverSampling);

    // The shapes go into a copy, so the caller's UserShapeMap doesn't grow from group to group.
    CInstanceLighter::CLightDesc withShapes = lightDesc;
    withShapes.UserShapeMap = shapes.getShapes();
    lighter.light(igIn, igOut, withShapes, obstacles, nullptr, build ? &*build : nullptr);

    // Must follow light(), as the meshes show the light of the finished grids.
    if (build && setup.BuildDebugSurfaceShape && !build->RetrieverGridMap.empty())
        writeDebugShapes(*build, igOut, setup);
}

} // namespace KV3D
