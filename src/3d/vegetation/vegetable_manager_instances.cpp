/*
 * Fills instance groups with plants: each shape is copied under a matrix into the vertex buffers
 * of its render pass. Counts are summed first with reserveIgAddInstances, turned into array sizes
 * once by reserveIgCompile, and then used up by addInstance. Triangles refer to positions in
 * pass.Vertices, which in turn holds the ids given by the allocator. That indirection lets a pass
 * move between the hard and the other allocator by replacing ids and resolving its indices again.
 */
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace KVMISC;

namespace KV3D
{

namespace
{

CRGBA opaqueColorOf(const CColorF &color)
{
    return CColorF(color.R, color.G, color.B, 1).toRGBA();
}

// The inverse transpose keeps normals perpendicular to surfaces under uneven scaling: a matrix
// that doubles z halves the z of a normal. Only the rotation part is taken, and the results are
// not of unit length in general.
CMatrix normalMatrixOf(const CMatrix &matrix)
{
    CMatrix normalMatrix;
    normalMatrix.setRot(matrix);
    normalMatrix.invert();
    normalMatrix.transpose3x3();
    return normalMatrix;
}

// Compares what is already used plus this shape with the array sizes set by reserveIgCompile. With
// 100 vertices reserved and 90 used, a shape of 12 is refused. It changes nothing, so the caller
// can drop the instance whole.
bool checkReservedRoom(const CVegetableRdrPass &pass, const CVegetableShape &shape)
{
    const bool verticesFit = pass.NVertices + shape.VB.getNumVertices() <= pass.Vertices.size();
    const bool indicesFit = (pass.NTriangles + shape.getNumTriangles()) * 3 <= pass.TriangleLocalIndices.size();
    const bool recordFits = !shape.Lighted || pass.NLightedInstances < pass.LightedInstances.size();
    kvassertAs(verticesFit, "offVertex + numNewVertices <= vegetRdrPass.Vertices.size()");
    kvassertAs(indicesFit, "offTriIdx + numNewIndices <= vegetRdrPass.TriangleLocalIndices.size()");
    kvassertAs(recordFits, "vegetRdrPass.NLightedInstances < vegetRdrPass.LightedInstances.size()");
    return verticesFit && indicesFit && recordFits;
}

} // namespace

// Only adds to the counts. The water state helps choose the pass, so it must match the one given
// to addInstance later, or the room is reserved in another pass.
void CVegetableManager::reserveIgAddInstances(CVegetableInstanceGroupReserve &reserve, const CVegetableShape *shape,
                                              TVegetableWater waterState, uint32 numInstances) const
{
    CVegetableCounts &counts = reserve.RdrPass[shape->getRdrPass(waterState)];
    counts.NVertices += numInstances * shape->VB.getNumVertices();
    counts.NTriangles += numInstances * shape->getNumTriangles();
    // Matches enrolLightedInstance, which uses up one record for each lighted instance.
    if (shape->Lighted)
        counts.NLightedInstances += numInstances;
}

// Works once for a group: if any pass already holds an array, the whole call is refused and
// nothing is resized.
void CVegetableManager::reserveIgCompile(CVegetableInstanceGroup *ig,
                                         const CVegetableInstanceGroupReserve &reserve) const
{
    const auto isUnused = [](const CVegetableRdrPass &pass)
    { return pass.TriangleLocalIndices.empty() && pass.Vertices.empty() && pass.LightedInstances.empty(); };
    const bool isNew = std::ranges::all_of(ig->RdrPass, isUnused);
    kvassertAs(isNew, "vegetRdrPass.TriangleIndices.getNumIndexes()==0");
    if (!isNew)
        return;

    for (uint32 rdrPass = 0; rdrPass < KV3D_VEGETABLE_NRDRPASS; ++rdrPass)
    {
        const CVegetableCounts &counts = reserve.RdrPass[rdrPass];
        CVegetableRdrPass &pass = ig->RdrPass[rdrPass];
        // The index format follows the pass, and is set again when swapIgRdrPassHardMode changes
        // the mode.
        pass.TriangleIndices.setFormat(pass.getIndexFormat());
        pass.TriangleIndices.setNumIndexes(counts.NTriangles * 3);
        pass.TriangleLocalIndices.resize(counts.NTriangles * 3);
        pass.Vertices.resize(counts.NVertices);
        pass.LightedInstances.resize(counts.NLightedInstances);
    }
    // Reserved rather than resized, because addSortedTriangles appends. The size must stay the
    // number of triangles really added, which updateSortBlock takes from it.
    ig->TriangleQuadrantOrders.reserve(reserve.RdrPass[RdrPassUnlit2SidedZSort].NTriangles);
}

// Nothing is allocated until the room is checked, so a refused instance leaves the group as it
// was.
void CVegetableManager::addInstance(CVegetableInstanceGroup *ig, const CVegetableShape *shape, const CMatrix &mat,
                                    const CColorF &ambientColor, const CColorF &diffuseColor, float bendFactor,
                                    float bendPhase, float bendFreqFactor, float blendDistMax,
                                    TVegetableWater waterState, CVegetableUV8 dlmUV)
{
    const TVegetableRdrPass rdrPass = shape->getRdrPass(waterState);
    if (!checkReservedRoom(ig->RdrPass[rdrPass], *shape))
        return;

    // StartIdInRdrPass must be read before allocateInstance moves NVertices on. It is a position
    // in pass.Vertices, not an allocator id, so it stays right when the pass changes buffers.
    const CVegetableLightedInstance instance{.Shape = shape,
                                             .NormalMat = normalMatrixOf(mat),
                                             .MatAmbient = opaqueColorOf(ambientColor),
                                             .MatDiffuse = opaqueColorOf(diffuseColor),
                                             .DlmUV = dlmUV,
                                             .StartIdInRdrPass = ig->RdrPass[rdrPass].NVertices};
    // Rounds so that frequency times Period is a whole number. With a Period of 10, a factor of
    // 0.234 becomes 0.2, and one below 0.05 becomes 0.
    const float frequency = std::floor(bendFreqFactor * CVegetableWind::Period + 0.5f) / CVegetableWind::Period;

    // Allocation comes first because both writers find their vertices through pass.Vertices, and
    // because it may change the mode of the pass. Colours come after geometry since writeColors is
    // what flushes each vertex.
    allocateInstance(*ig, rdrPass, *shape);
    writeGeometry(*ig, rdrPass, instance, mat, {bendFactor, bendPhase, frequency, blendDistMax});
    writeColors(*ig, rdrPass, instance);
    if (rdrPass == RdrPassUnlit2SidedZSort)
        addSortedTriangles(*ig, *shape, mat, waterState);
    if (shape->Lighted)
        enrolLightedInstance(*ig, rdrPass, instance);
}

// Gives the shape its vertex ids and triangles, moving the pass out of hard mode first if the hard
// buffer cannot take it. The move has to precede the allocation, as all vertices of a pass lie in
// one buffer.
void CVegetableManager::allocateInstance(CVegetableInstanceGroup &ig, uint32 rdrPass, const CVegetableShape &shape)
{
    CVegetableRdrPass &pass = ig.RdrPass[rdrPass];
    const uint32 vertexCount = shape.VB.getNumVertices();
    if (pass.HardMode && getVBAllocatorForRdrPassAndVBHardMode(rdrPass, true).exceedMaxVertexInBufferHard(vertexCount))
        leaveHardMode(ig, rdrPass);

    const uint32 firstTriangle = pass.NTriangles;
    // Corners are offset by NVertices before it grows: with 40 vertices in use, corner 3 of the
    // shape becomes position 43.
    for (uint32 corner = 0; corner < shape.getNumTriangles() * 3; ++corner)
        pass.TriangleLocalIndices[firstTriangle * 3 + corner] = pass.NVertices + shape.TriangleIndices[corner];
    pass.NTriangles += shape.getNumTriangles();

    CVegetableVBAllocator &allocator = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, pass.HardMode);
    for (uint32 vertex = 0; vertex < vertexCount; ++vertex)
        pass.Vertices[pass.NVertices++] = allocator.allocateVertex();
    // Only the new triangles need resolving; a move out of hard mode has already dealt with the
    // earlier ones.
    pass.resolveIndices(firstTriangle);
}

void CVegetableManager::leaveHardMode(CVegetableInstanceGroup &ig, uint32 rdrPass)
{
    if (rdrPass != RdrPassUnlit2SidedZSort)
    {
        swapIgRdrPassHardMode(ig, rdrPass);
        return;
    }

    // The groups of a sort block are drawn from one list, and so from one buffer.
    kvassertAs(ig._SortOwner->ZSortHardMode, "ig->_SortOwner->ZSortHardMode");
    // The swap toggles the mode, so each group of the block has to be in hard mode still when this
    // loop starts.
    for (CVegetableInstanceGroup *neighbour : ig._SortOwner->_InstanceGroupList)
        swapIgRdrPassHardMode(*neighbour, rdrPass);
    // updateSortBlock picks its index format by this flag, and renderSortBlocks its vertex buffer.
    ig._SortOwner->ZSortHardMode = false;
}

// Moves the vertices one by one to the opposite allocator, keeping their places in pass.Vertices,
// so the local indices of the triangles stay valid.
void CVegetableManager::swapIgRdrPassHardMode(CVegetableInstanceGroup &ig, uint32 rdrPass)
{
    CVegetableRdrPass &pass = ig.RdrPass[rdrPass];
    CVegetableVBAllocator &source = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, pass.HardMode);
    CVegetableVBAllocator &target = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, !pass.HardMode);

    const CVertexBufferRead oldVertices(source.getSoftwareVertexBuffer());
    // Entries past NVertices are reserved but hold no id yet.
    for (uint32 &id : std::span(pass.Vertices).first(pass.NVertices))
    {
        const uint32 newId = target.allocateVertex();
        // Opened after each allocation and closed before the next, so the target is not held for
        // writing while it allocates.
        const CVertexBufferReadWrite newVertices(target.getSoftwareVertexBuffer());
        // Copies the vertex as raw bytes, which needs both allocators of a pass to share one
        // vertex layout.
        std::memcpy(newVertices.getVertexCoordPointer(newId), oldVertices.getVertexCoordPointer(id),
                    source.getSoftwareVertexBuffer().getVertexSize());
        target.flushVertex(newId);
        source.deleteVertex(id);
        id = newId;
    }

    pass.HardMode = !pass.HardMode;
    // All ids have changed, so the indices are resolved from the first triangle, in the format of
    // the new mode.
    pass.TriangleIndices.setFormat(pass.getIndexFormat());
    pass.resolveIndices(0);
}

// Stores each vertex as an arm from its bend centre, with the world position of that centre apart
// in TexCoord2. The clip block grows by the unbent positions.
void CVegetableManager::writeGeometry(CVegetableInstanceGroup &ig, uint32 rdrPass,
                                      const CVegetableLightedInstance &instance, const CMatrix &mat,
                                      const CBending &bending)
{
    const CVegetableShape &shape = *instance.Shape;
    const CVegetableRdrPass &pass = ig.RdrPass[rdrPass];
    const CVector origin = mat.getPos();
    const float fade = rdrPass == RdrPassUnlit2SidedZSort ? bending.BlendDistMax / VegetableDistanceStep : 0;

    const CVertexBufferRead source(shape.VB);
    CVertexBufferReadWrite out(getVBAllocatorForRdrPassAndVBHardMode(rdrPass, pass.HardMode).getSoftwareVertexBuffer());
    ig.ClipOwner->extend(origin);
    for (uint32 vertex = 0; vertex < shape.VB.getNumVertices(); ++vertex)
    {
        const uint32 id = pass.Vertices[instance.StartIdInRdrPass + vertex];
        const CVector &local = *source.getVertexCoordPointer(vertex);
        const CVector turned = mat.mulVector(local);
        // With BendCenterOrigin the whole plant bends about its origin. Otherwise each vertex
        // bends about the point below it at local height 0: under an identity matrix, (1, 2, 3)
        // gets centre (1, 2, 0) and arm (0, 0, 3).
        const CVector bendCenter =
            shape.BendCenterMode == BendCenterOrigin ? CVector() : mat.mulVector({local.x, local.y, 0});
        const CVector arm = turned - bendCenter;
        // The u of the second coordinate is the weight that CVegetableShape::build stored there.
        const float bendWeight = source.getTexCoordPointer(vertex, 1)->u * bending.Factor;

        if (isLightedRdrPass(rdrPass))
        {
            out.setVertexCoord(id, arm);
            out.setNormalCoord(id, instance.NormalMat.mulVector(*source.getNormalCoordPointer(vertex)));
            out.setValueFloat3Ex(CVertexBuffer::TexCoord1, id, bendWeight, bending.Phase, bending.Frequency);
        }
        else
        {
            // Unlit passes need no normal but carry the arm length. An arm of (0, 3, 4) with
            // weight 0.2 has length 5 and stores 1 as the fourth position value.
            const float length = arm.norm();
            *out.getValuePointer<CVector4>(CVertexBuffer::Position, id) = {arm, bendWeight * length};
            *out.getValuePointer<CVector4>(CVertexBuffer::TexCoord1, id) = {length, bending.Phase, bending.Frequency,
                                                                            fade};
        }
        out.setTexCoord(id, 0, *source.getTexCoordPointer(vertex));
        out.setValueFloat3Ex(CVertexBuffer::TexCoord2, id, origin + bendCenter);
        ig.ClipOwner->extend(origin + turned);
    }
    ig.ClipOwner->updateSphere();
}

void CVegetableManager::addSortedTriangles(CVegetableInstanceGroup &ig, const CVegetableShape &shape,
                                           const CMatrix &mat, TVegetableWater waterState) const
{
    CVegetableSortBlock &sortBlock = *ig._SortOwner;
    // Makes the next updateSortBlock rebuild the index lists, which do not hold the new triangles
    // yet.
    sortBlock.Dirty = true;
    sortBlock.UnderWater = waterState == UnderWater;

    const CVertexBufferRead source(shape.VB);
    for (uint32 triangle = 0; triangle < shape.getNumTriangles(); ++triangle)
    {
        CVector sum;
        // mulPoint includes the translation, unlike the mulVector of writeGeometry, because keysOf
        // compares with the block centre in world space.
        for (const uint32 vertex : std::span(shape.TriangleIndices).subspan(triangle * 3, 3))
            sum += mat.mulPoint(*source.getVertexCoordPointer(vertex));
        // Keys are appended in the order of the triangles; updateSortBlock pairs the two by
        // position.
        ig.TriangleQuadrantOrders.push_back(sortBlock.keysOf(sum * (1.f / 3)));
    }
}

} // namespace KV3D
