/*
 * Keeps the bind pose of a skin and derives the lists that belong to it. The backup, the vertex
 * lists and the shadow skin are made in this order, since the last is built from the other two.
 * The backup takes the buffer as it stands, so the vertices must be undeformed at that moment.
 */
#include "wyx/3d/mesh/mesh_geom.h"

#include "wyx/3d/mesh/mesh_buffers.h"

#include <algorithm>
#include <set>

namespace KV3D
{

void CMeshGeom::bkupOriginalSkinVertices()
{
    kvassert(_Skinned);
    _OriginalSkinVertices = readVectors(_VBuffer, CVertexBuffer::Position);
    _OriginalSkinNormals = readVectors(_VBuffer, CVertexBuffer::Normal);
    // Stays empty without tangent space; the restore then writes no tangents, even if the last
    // coordinate set has a fitting type.
    _OriginalTGSpace.clear();
    if (!usesTangentSpace())
        return;
    kvassert(_VBuffer.getNumTexCoordUsed() > 0);
    if (const auto tangent = findTangentValue(_VBuffer))
        _OriginalTGSpace = readVectors(_VBuffer, *tangent);
}

void CMeshGeom::restoreOriginalSkinVertices()
{
    kvassert(_Skinned);
    // Held throughout, so that a driver sees one change.
    const CVertexBufferReadWrite lock(_VBuffer);
    writeVectors(_VBuffer, CVertexBuffer::Position, _OriginalSkinVertices);
    writeVectors(_VBuffer, CVertexBuffer::Normal, _OriginalSkinNormals);
    if (const auto tangent = findTangentValue(_VBuffer))
        writeVectors(_VBuffer, *tangent, _OriginalTGSpace);
    _BindPoseRestored = true;
}

void CMeshGeom::listSkinnedVertices()
{
    // Shared by the blocks, so that a vertex goes to the first block that uses it: if blocks 0 and
    // 1 both use vertex 7, block 0 alone lists it.
    std::vector<bool> listed(_VBuffer.getNumVertices());
    for (CMatrixBlock &block : _MatrixBlocks)
    {
        block.SkinnedVertices.clear();
        for (const CMesh::CRdrPass &pass : block.RdrPass)
        {
            for (const uint32 vertex : pass.PBlock.getIndexes())
            {
                if (!listed[vertex])
                    block.SkinnedVertices.push_back(vertex);
                listed[vertex] = true;
            }
        }
        std::ranges::sort(block.SkinnedVertices);
    }
}

void CMeshGeom::buildShadowSkin()
{
    // A vertex that no triangle uses belongs to no block, and stays with bone 0.
    _ShadowSkin.Vertices.clear();
    for (const CVector &position : _OriginalSkinVertices)
        _ShadowSkin.Vertices.push_back({position, 0});
    kvassert(retrieveTriangles(_ShadowSkin.Triangles));

    const CVertexBufferRead vertices(_VBuffer);
    for (const CMatrixBlock &block : _MatrixBlocks)
    {
        for (const uint32 vertex : block.SkinnedVertices)
        {
            // The shadow follows a single bone, the first of the vertex. The place is a position
            // in the block's palette, and MatrixId turns it into the bone.
            const uint8 place = vertices.getPaletteSkinPointer(vertex)->MatrixId[0];
            _ShadowSkin.Vertices[vertex].MatrixId = block.MatrixId.at(place);
        }
    }
}

void CMeshGeom::rebuildBoneIdsFromMatrixBlocks()
{
    if (!_Skinned)
        return;
    // The set sorts and drops duplicates: palettes 4, 2 and 2, 9 give the ids 2, 4, 9, with one
    // sphere for each.
    std::set<sint32> used;
    for (const CMatrixBlock &block : _MatrixBlocks)
        used.insert(block.getPalette().begin(), block.getPalette().end());
    _BoneIds.assign(used.begin(), used.end());
    _BoneSpheres.assign(used.size(), {});
}

} // namespace KV3D
