/*
 * Keeps what one placed instance of the mesh needs between frames: the chosen slot, the slot
 * blending in, their polygon counts and the blend factor. Load balancing yields a polygon count,
 * which chooseSlots turns into a slot and a distance, and enterSlot turns that distance into the
 * fading state from which the transparency flags follow. The other half maintains a private copy
 * of the coarse mesh's vertices. At render time updateCoarseVertices refreshes only the stale
 * parts of it: texture coordinates when the mesh changes, positions when the instance moves, and
 * colors after a set number of renders.
 */
#include "wyx/3d/mesh/mesh_multi_lod_instance.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/coarse_mesh_manager.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>
#include <cstring>

namespace KV3D
{

namespace
{

/// The distance at which the slot would ask for that many polygons.
float findDistance(const CMeshMultiLod::CMeshSlot &slot, float polygonCount)
{
    // A flat curve has no inverse. A count that covers the level maps to its nearest distance, a
    // smaller one to its end.
    if (slot.Slope == 0)
        return polygonCount >= slot.Offset ? 0 : slot.DistMax;
    // With slope -60 and offset 1000, 700 polygons give distance 5.
    return (polygonCount - slot.Offset) / slot.Slope;
}

/// Writes `valueOf(vertex)` into each of `count` vertices, at `offset` within it.
template <class TValueOf>
void fillVertices(std::vector<uint8> &vertices, uint32 count, uint32 vertexSize, uint32 offset, TValueOf valueOf)
{
    for (uint32 vertex = 0; vertex < count; ++vertex)
    {
        const auto value = valueOf(vertex);
        // The vertices are raw bytes with a layout known only at run time, so the value is copied
        // rather than assigned through a typed pointer. The buffer must already hold count *
        // vertexSize bytes.
        std::memcpy(&vertices[size_t{vertex} * vertexSize + offset], &value, sizeof(value));
    }
}

} // namespace

void CMeshMultiLodInstance::registerToScene()
{
    CScene::registerModel<CMeshMultiLodInstance>(MeshMultiLodInstanceId, MeshBaseInstanceId);
}

CMeshMultiLod &CMeshMultiLodInstance::getMultiLod() const
{
    // Shape must be set, and the callers here test it first.
    return static_cast<CMeshMultiLod &>(*Shape);
}

void CMeshMultiLodInstance::initRenderFilterType()
{
    if (!Shape)
        return;
    const std::vector<CMeshSlot> &slots = getMultiLod().getSlots();
    // The first slot alone decides the filter, and a coarse or missing geometry there counts as
    // having no program.
    const bool usesProgram = !slots.empty() && slots[0].MeshGeom && !slots[0].has(CMeshSlot::CoarseMesh) &&
                             slots[0].MeshGeom->hasMeshVertexProgram();
    _RenderFilterType = usesProgram ? FilterMeshLodVP : FilterMeshLodNoVP;
}

float CMeshMultiLodInstance::getNumTriangles(float distance)
{
    return Shape ? getMultiLod().getNumTrianglesAt(distance, _CoarseMeshDistance) : 0;
}

void CMeshMultiLodInstance::setMRMDistances(float finest, float middle, float coarsest)
{
    if (Shape)
        getMultiLod().setMRMDistances(finest, middle, coarsest);
}

void CMeshMultiLodInstance::traverseLoadBalancing()
{
    CMeshBaseInstance::traverseLoadBalancing();
    // The slots are chosen in pass 1 only. Another pass leaves the previous choice standing.
    if (getOwnerScene()->getLoadBalancingTrav().LoadPass == 1)
        chooseSlots(getNumTrianglesAfterLoadBalancing());
}

// Takes the first slot whose end count fits the budget. With end counts 400 and 100, a budget of
// 250 takes the second slot, and so does a budget of 50, because the last slot has no alternative.
void CMeshMultiLodInstance::chooseSlots(float polygonCount)
{
    _ChosenSlot = NoSlot;
    _BlendSlot = NoSlot;
    _FadingOut = false;
    if (Shape && getMultiLod().getNumSlotMesh() > 0)
    {
        const std::vector<CMeshSlot> &slots = getMultiLod().getSlots();
        size_t index = 0;
        while (index + 1 < slots.size() && slots[index].EndPolygons > polygonCount)
            ++index;
        enterSlot(static_cast<sint32>(index), findDistance(slots[index], polygonCount));
    }
    // While transparency is forced, the flags set elsewhere must survive a change of slot.
    if (!getStateFlag(IsTransparencyForced))
        updateTransparency();
}

// Expects both slots to have been reset by chooseSlots, since it sets them only where there is
// something to draw.
void CMeshMultiLodInstance::enterSlot(sint32 index, float distance)
{
    const std::vector<CMeshSlot> &slots = getMultiLod().getSlots();
    const CMeshSlot &slot = slots[index];
    const CMeshSlot *next = &slot != &slots.back() ? &slots[index + 1] : nullptr;

    // The width of the transition belongs to the level that comes in; the last slot has none after
    // it and uses its own.
    const float blendStart = slot.DistMax - (next ? next->BlendLength : slot.BlendLength);
    const bool inTransition = distance > blendStart;
    if (inTransition)
    {
        // Falls from 1 at the start of the transition to 0 at its end: with an end at 10 and a
        // blend length of 2, distance 9 gives 0.5. At a blend length of 0 the start is the end
        // itself, so the test also prevents a division by zero. Outside a transition the old
        // factor stays, but then nothing reads it.
        _BlendFactor = distance < slot.DistMax ? (slot.DistMax - distance) / (slot.DistMax - blendStart) : 0;
        kvassertAs(_BlendFactor <= 1, "BlendFactor<=1");
    }

    // A slot without geometry leaves NoSlot in place, so the mesh vanishes in that range while the
    // next level can still fade in.
    if (slot.MeshGeom)
    {
        _ChosenSlot = index;
        _ChosenPolygonCount = slot.MeshGeom->getNumTrianglesAt(distance);
        _FadingOut = inTransition && slot.has(CMeshSlot::FadeOut);
    }
    if (inTransition && next && next->MeshGeom && next->has(CMeshSlot::FadeIn))
    {
        _BlendSlot = index + 1;
        _BlendPolygonCount = next->MeshGeom->getNumTrianglesAt(distance);
    }
}

// A slot that is fading out is not steady, so it loses the opaque pass and is drawn as transparent
// only. CMeshMultiLod::forEachDrawnSlot asserts this.
void CMeshMultiLodInstance::updateTransparency()
{
    const CMeshSlot *steady = Shape ? getMultiLod().findSteadySlot(*this) : nullptr;
    setOpacity(steady && steady->has(CMeshSlot::HasOpaqueMaterial));
    setTransparency(_FadingOut || _BlendSlot != NoSlot || (steady && steady->has(CMeshSlot::HasBlendedMaterial)));
}

// A single color lights the whole coarse mesh, so no normals are needed. It combines the sun's
// diffuse light, scaled by half the model's sun contribution, with the ambient light.
CRGBA CMeshMultiLodInstance::getCoarseMeshLighting() const
{
    const CScene *scene = getOwnerScene();
    kvassert(scene);
    if (!scene)
        return CRGBA::White;

    CRGBA color;
    color.modulateFromScalar(scene->getSunDiffuse(), getLightContribution().SunContribution / 2);
    color.addRGBClamped(color, scene->getSunAmbient());
    color.A = 255;
    return color;
}

// Returns false when there is nothing to add to the batch. The positions and colors are refreshed
// after the mesh is taken, because taking it clears their dates.
bool CMeshMultiLodInstance::updateCoarseVertices(const CMeshSlot &slot, const IDriver &driver,
                                                 const CCoarseMeshManager &manager)
{
    const CMeshGeom &geometry = slot.getCoarseGeom();
    if (&geometry != _LastCoarseMesh)
        takeCoarseMesh(slot, manager);
    if (!_LastCoarseMesh)
        return false;

    // Under a skeleton the world matrix changes without the hierarchy pass, and so without a new date.
    if (_CoarseMatrixDate != getWorldDate() || getAncestorSkeletonModel())
    {
        _CoarseMatrixDate = getWorldDate();
        setPosCoarseMesh(geometry, getWorldMatrix(), manager.getVertexSize());
    }

    const CScene &scene = *getOwnerScene();
    // With a period of 10 and a last update at render 100, the next one happens at render 111.
    if (!_CoarseLightingDate || scene.getRenderCount() > *_CoarseLightingDate + scene.getCoarseMeshLightingPeriod())
    {
        _CoarseLightingDate = scene.getRenderCount();
        CRGBA color = getCoarseMeshLighting();
        // The bytes are copied as they are, so the color must already be in the driver's order.
        if (driver.getVertexColorFormat() == CVertexBuffer::BGRA)
            color.swapRedAndBlue();
        setColorCoarseMesh(color, manager.getVertexSize(), manager.getColorOff());
    }
    return true;
}

void CMeshMultiLodInstance::takeCoarseMesh(const CMeshSlot &slot, const CCoarseMeshManager &manager)
{
    const CMeshGeom &geometry = slot.getCoarseGeom();
    const uint32 vertexCount = geometry.getVertexBuffer().getNumVertices();
    const bool hasRoom = _CoarseMeshVB.size() >= size_t{vertexCount} * manager.getVertexSize();
    kvassertAs(hasRoom, "trans->_CoarseMeshVB.size() >= numVerts*manager->getVertexSize()");
    // Stays null if the mesh is refused, so the next update finds a different mesh and tries
    // again.
    _LastCoarseMesh = nullptr;
    if (!hasRoom || vertexCount == 0 || slot.CoarseNumTris == 0)
        return;

    _LastCoarseMesh = &geometry;
    _LastCoarseMeshNumVertices = vertexCount;
    // The buffer still holds the previous mesh's positions and colors. Clearing the dates makes
    // updateCoarseVertices write both anew.
    _CoarseMatrixDate.reset();
    _CoarseLightingDate.reset();
    setUVCoarseMesh(geometry, manager.getVertexSize(), manager.getUVOff());
}

// The buffer was sized and filled for the count noted in takeCoarseMesh. If the source has another
// count by now, the copy is skipped, as it could read past the source's vertices.
bool CMeshMultiLodInstance::checkCoarseSource(const CMeshGeom &geometry) const
{
    const CVertexBuffer &vbSrc = geometry.getVertexBuffer();
    const bool sameCount = vbSrc.getNumVertices() == _LastCoarseMeshNumVertices;
    kvassertAs(vbSrc.getVertexFormat() & (CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag),
               "vbSrc.getVertexFormat() & (CVertexBuffer::PositionFlag|CVertexBuffer::TexCoord0Flag)");
    kvassertAs(sameCount, "vbSrc.getNumVertices()==_LastCoarseMeshNumVertices");
    return sameCount;
}

void CMeshMultiLodInstance::setUVCoarseMesh(const CMeshGeom &geometry, uint32 vertexSize, uint32 uvOffset)
{
    if (!checkCoarseSource(geometry))
        return;
    const CVertexBufferRead source(geometry.getVertexBuffer());
    fillVertices(_CoarseMeshVB, _LastCoarseMeshNumVertices, vertexSize, uvOffset,
                 [&](uint32 vertex)
                 {
                     const CUV *uv = source.getTexCoordPointer(vertex);
                     // A source without texture coordinates gets default ones.
                     return uv ? *uv : CUV();
                 });
}

void CMeshMultiLodInstance::setPosCoarseMesh(const CMeshGeom &geometry, const CMatrix &matrix, uint32 vertexSize)
{
    if (!checkCoarseSource(geometry))
        return;
    const CVertexBufferRead source(geometry.getVertexBuffer());
    // The batch takes vertices without a matrix, so they are moved to world space here.
    fillVertices(_CoarseMeshVB, _LastCoarseMeshNumVertices, vertexSize, 0,
                 [&](uint32 vertex) { return matrix.mulPoint(*source.getVertexCoordPointer(vertex)); });
}

void CMeshMultiLodInstance::setColorCoarseMesh(CRGBA color, uint32 vertexSize, uint32 colorOffset)
{
    fillVertices(_CoarseMeshVB, _LastCoarseMeshNumVertices, vertexSize, colorOffset, [color](uint32) { return color; });
}

} // namespace KV3D
