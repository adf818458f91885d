/*
 * Computes static light for the instances of a group, with triangles as obstacles, and builds a
 * lit group from the result. Helpers first gather obstacles from landscapes and shapes; light then
 * runs the steps in a fixed order, and these hand their results on through members of the lighter.
 * That state is why one lighter serves one group. For a group on its own, lightIgSimple gathers
 * the obstacles and point lights before it calls light.
 */
#include "wyx/3d/bake/instance_lighter.h"

#include "wyx/3d/bake/ig_surface_light_build.h"
#include "wyx/3d/bake/landscape_triangles.h"
#include "wyx/3d/instance_group/group_content.h"
#include "wyx/3d/mesh/shape_triangles.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <cmath>
#include <utility>

using KVMISC::CAxisBox;

namespace KV3D
{
namespace
{

/// Spreads the samples evenly through the box. Those beyond `overSampling` are at its centre.
CInstanceLighter::TOverSamples sampleBox(const CAxisBox &box, uint32 overSampling)
{
    // A quarter of the box's side, so octant gives the centre of one of its eight sub-boxes. Bits
    // 0, 1 and 2 of n choose the side in x, y and z. For a box from -4 to 4, q is 2 and the
    // centres lie at -2 and 2.
    const CVector q = box.getHalfSize() / 2;
    const auto octant = [&](uint32 n)
    { return box.getCenter() + CVector(n & 1 ? q.x : -q.x, n & 2 ? q.y : -q.y, n & 4 ? q.z : -q.z); };

    CInstanceLighter::TOverSamples samples;
    samples.fill(box.getCenter());
    switch (overSampling)
    {
    case 2:
        samples[0].z += q.z;
        samples[1].z -= q.z;
        break;
    case 4:
        // A tetrahedron, so that no two line up along an axis.
        std::ranges::transform(std::array{0u, 5u, 6u, 3u}, samples.begin(), octant);
        break;
    case 8:
        for (uint32 n = 0; n < 8; ++n)
            samples[n] = octant(n);
        break;
    case 16:
        for (uint32 n = 0; n < 8; ++n)
        {
            // Two samples on the diagonal of each octant. With q at 2, the octant from 0 to 4 gets
            // them at 1 and 3.
            samples[n] = octant(n) - q / 2;
            samples[n + 8] = octant(n) + q / 2;
        }
        break;
    default:
        break;
    }
    return samples;
}

// False for a null shape too, as dynamic_cast passes null through, so an instance without a shape
// can still be lit.
bool hasOnlyLightMaps(const IShape *shape)
{
    const auto *mesh = dynamic_cast<const CMeshBase *>(shape);
    return mesh && !mesh->isLightable();
}

} // namespace

// Appends to the obstacles, marked as belonging to no instance. As in addTriangles, the planes are
// left for light to fill in.
void CInstanceLighter::addTrianglesFromLandscape(CLandscape &landscape, const std::vector<uint32> &zoneIds,
                                                 uint32 subdivision, std::vector<CTriangle> &obstacles)
{
    const std::vector<KVMISC::CTriangle> faces = collectLandscapeTriangles(landscape, zoneIds, subdivision);
    obstacles.reserve(obstacles.size() + faces.size());
    for (const KVMISC::CTriangle &face : faces)
        obstacles.push_back({face, NoInstance});
}

void CInstanceLighter::addTriangles(const IShape &shape, const CMatrix &matrix, std::vector<CTriangle> &obstacles,
                                    sint32 instanceId)
{
    forEachShapePass(shape,
                     [&](const CShapePass &pass)
                     {
                         for (size_t n = 0; n < pass.getTriangleCount(); ++n)
                         {
                             KVMISC::CTriangle placed;
                             pass.getTriangle(n).applyMatrix(matrix, placed);
                             obstacles.push_back({placed, instanceId});
                         }
                     });
}

void CInstanceLighter::addInstanceTriangles(const CInstanceGroup &group, uint32 index, CShapeCache &shapes,
                                            std::vector<CTriangle> &obstacles, sint32 instanceId)
{
    const IShape *shape = shapes.find(group.getInstance(index).ShapeName);
    // An instance whose shape is not found casts no shadow.
    if (!shape)
        return;
    CMatrix matrix;
    group.getInstanceMatrix(index, matrix);
    addTriangles(*shape, matrix, obstacles, instanceId);
}

void CInstanceLighter::light(const CInstanceGroup &igIn, CInstanceGroup &igOut, const CLightDesc &lightDesc,
                             std::vector<CTriangle> &obstacles, CLandscape *landscape, CIGSurfaceLightBuild *build)
{
    kvassertAs(std::ranges::count(std::array{0u, 2u, 4u, 8u, 16u}, lightDesc.OverSampling) == 1,
               "lightDesc.OverSampling==0 || lightDesc.OverSampling==2 || lightDesc.OverSampling==4 || "
               "lightDesc.OverSampling==8 || lightDesc.OverSampling==16");
    // Both checks come before _Used is set, so a lighter that refuses malformed grids can still be
    // used with good ones.
    refuseOnceUsed();
    if (build)
        refuseMalformed(*build);
    _Used = true;

    // The steps below are not passed the grids, so the pointer has to be in place before they
    // start.
    _IGSurfaceLightBuild = build;
    prepareSurfaceGrids();
    CGroupContent content(igIn);
    // Moved out of content, whose other parts are still needed for igOut. From here on the members
    // hold the instances, and the flags that placeSamples changes there reach the lit group.
    _Instances = std::move(content.Instances);
    placeSamples(igIn, lightDesc);
    // The functions that gather obstacles leave the plane unset, so it is made here, before the
    // first step that receives them. This writes to the caller's list.
    for (CTriangle &obstacle : obstacles)
        obstacle.Plane.make(obstacle.Triangle.V0, obstacle.Triangle.V1, obstacle.Triangle.V2);

    computeSunContribution(lightDesc, obstacles, landscape);
    buildPointLightOccluders(lightDesc.GridSize, lightDesc.GridCellSize, obstacles, lightDesc.Shadow);
    processIGPointLightRT(content.PointLights);
    dilateSurfaceCells();

    igOut.build(content.GlobalPos, _Instances, content.Clusters, content.Portals, content.PointLights,
                build ? &_IGRetrieverGridMap : nullptr, build ? build->CellSize : 0);
}

void CInstanceLighter::refuseOnceUsed() const
{
    if (_Used)
        throw KVMISC::Exception("An instance lighter lights one group: make another for the next one");
}

// The negated comparison also refuses a cell size that is not a number, which a test for 0 or less
// would let through.
void CInstanceLighter::refuseMalformed(const CIGSurfaceLightBuild &build)
{
    // The lit group finds its corners by dividing by it.
    if (!(build.CellSize > 0) || std::isinf(build.CellSize))
        throw KVMISC::Exception("The surface grids have corners %g m apart", static_cast<double>(build.CellSize));
    for (const auto &[id, retriever] : build.RetrieverGridMap)
    {
        for (const CIGSurfaceLightBuild::CSurfaceGrid &grid : retriever.Surfaces)
        {
            if (!grid.isWellFormed())
                throw KVMISC::Exception("A surface grid of retriever %u has %u x %u corners and %u cells", id,
                                        grid.Width, grid.Height, static_cast<uint32>(grid.Cells.size()));
        }
    }
}

// Also settles which instances are lit at all. One without a shape is lit as the point where it stands.
void CInstanceLighter::placeSamples(const CInstanceGroup &group, const CLightDesc &lightDesc)
{
    CShapeCache shapes(lightDesc.UserShapeMap);
    // One entry per instance, at the same index. Those that are not lit keep the default values.
    _InstanceInfos.assign(_Instances.size(), {});
    for (uint32 index = 0; index < _Instances.size(); ++index)
    {
        CInstanceGroup::CInstance &instance = _Instances[index];
        const IShape *shape = nullptr;
        // An instance exempt from lighting is neither reported nor looked up. A collision
        // primitive is reported and gets no shape.
        if (!instance.NoStaticLightCompute && !reportIfCollisionPrimitive(instance.ShapeName))
            shape = shapes.find(instance.ShapeName);
        if (hasOnlyLightMaps(shape))
            instance.NoStaticLightCompute = true;
        instance.StaticLightEnabled = !instance.NoStaticLightCompute;
        if (!instance.StaticLightEnabled)
            continue;

        CAxisBox box;
        if (shape)
            shape->getAxisBox(box);
        CMatrix matrix;
        group.getInstanceMatrix(index, matrix);
        CInstanceInfo &info = _InstanceInfos[index];
        info.Center = matrix.mulPoint(box.getCenter());
        // Sampled in the shape's own space and then moved by the matrix, so that the points follow
        // the instance's rotation and scale. The unused ones at the centre are moved as well.
        info.OverSamples = sampleBox(box, lightDesc.OverSampling);
        for (CVector &sample : info.OverSamples)
            sample = matrix.mulPoint(sample);
    }
}

// Lights a group with no obstacles but its own instances. The point lights must be added to the
// lighter before light is called.
void CInstanceLighter::lightIgSimple(CInstanceLighter &lighter, const CInstanceGroup &igIn, CInstanceGroup &igOut,
                                     const CLightDesc &lightDesc, const char *igName)
{
    CShapeCache shapes(lightDesc.UserShapeMap);
    std::vector<CTriangle> obstacles;
    // Without shadows the condition fails at once, so no shapes are looked up for obstacles.
    for (uint32 index = 0; lightDesc.Shadow && index < igIn.getNumInstance(); ++index)
    {
        lighter.progressAt("Loading Shapes obstacles", index, igIn.getNumInstance());
        // The index doubles as the instance's id and matches its place in the list that light
        // works on.
        if (!igIn.getInstance(index).DontCastShadow)
            addInstanceTriangles(igIn, index, shapes, obstacles, static_cast<sint32>(index));
    }
    for (const CPointLightNamed &light : igIn.getPointLights())
        lighter.addStaticPointLight(light, igName);

    // light makes a shape cache of its own from UserShapeMap, so a copy of the settings passes on
    // the shapes already found here.
    CLightDesc withShapes = lightDesc;
    withShapes.UserShapeMap = shapes.getShapes();
    lighter.light(igIn, igOut, withShapes, obstacles);
}

} // namespace KV3D
