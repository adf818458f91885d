/*
 * Skins a separate shadow mesh, draws it, and tests rays against it. renderShadowSkinGeom writes
 * the skinned vertices into the caller's memory, then renderShadowSkinPrimitives draws them
 * through indices shifted to where that block starts. Both take their timer from getShadowDrawing,
 * and skinning and ray tests both use the bones of the finest loaded LOD.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/mrm/progressive_geom.h"
#include "wyx/misc/runtime/h_timer.h"

using KVMISC::CHTimerScope;

namespace KV3D
{

void CProgressiveGeom::setShadowSkin(const std::vector<CShadowSkinVertex> &vertices,
                                     const std::vector<uint32> &triangles)
{
    _ShadowSkin.Vertices = vertices;
    _ShadowSkin.Triangles = triangles;
    updateShadowSkinGrouping();
}

// The answer is stored, so it has to be refreshed whenever the vertices change, as setShadowSkin
// does. An empty skin does not qualify.
void CProgressiveGeom::updateShadowSkinGrouping()
{
    const uint32 count = getNumShadowSkinVertices();
    _ShadowSkinGroupingSupported = count > 0 && count <= MaxGroupedShadowVertices;
}

// Returns the number of vertices written, 0 when there is nothing to skin, or -1 when they do not
// fit: 300 vertices with room for 200 give -1 and leave dest untouched.
sint32 CProgressiveGeom::renderShadowSkinGeom(CProgressiveMeshInstance *mi, uint32 remainingVertices, CVector *dest)
{
    const uint32 count = getNumShadowSkinVertices();
    if (count == 0 || _LoadedLodCount == 0)
        return 0;
    if (remainingVertices < count)
        return -1;
    const CSkeletonModel *skeleton = mi->getFatherSkeletonModel();
    kvassert(skeleton);
    if (!skeleton)
        return 0;

    // Collapses only ever drop bones, so the finest LOD has all that the shadow can follow.
    const CHTimerScope timed(getShadowDrawing().Timer);
    _Palette.load(*skeleton, _Lods[_LoadedLodCount - 1].MatrixInfluences);
    _ShadowSkin.skinVertices(dest, _Palette.getMatrices());
    return sint32(count);
}

void CProgressiveGeom::renderShadowSkinPrimitives(CMaterial &castMaterial, IDriver *drv, uint32 baseVertex)
{
    kvassert(drv);
    const std::vector<uint32> &triangles = _ShadowSkin.Triangles;
    if (!drv || triangles.empty())
        return;

    auto &[timer, shifted] = getShadowDrawing();
    const CHTimerScope timed(timer);
    shifted.setPreferredMemory(CIndexBuffer::RAMVolatile, false);
    shifted.setFormat(CIndexBuffer::Indices16);
    shifted.setNumIndexes(uint32(triangles.size()));
    {
        // The inner scope ends the write access before the buffer is drawn.
        CIndexBufferReadWrite indices(shifted);
        // With a baseVertex of 1000, the triangle 0, 1, 2 becomes 1000, 1001, 1002.
        for (uint32 position = 0; position < triangles.size(); ++position)
            indices.setIndex(position, triangles[position] + baseVertex);
    }
    drawAllTriangles(*drv, shifted, castMaterial);
}

bool CProgressiveGeom::intersectSkinRay(const CProgressiveMeshInstance *mi, const CMatrix &toRaySpace, float &dist2D,
                                        float &distZ, bool computeDist2D) const
{
    if (!mi || !mi->getFatherSkeletonModel() || _ShadowSkin.Vertices.empty() || _LoadedLodCount == 0)
        return false;
    return _ShadowSkin.intersectRay(toRaySpace, *mi->getFatherSkeletonModel(),
                                    _Lods[_LoadedLodCount - 1].MatrixInfluences, dist2D, distZ, computeDist2D);
}

} // namespace KV3D
