/*
 * Builds and caches what a mesh particle is drawn from: a vertex buffer and index buffers that
 * hold the mesh 64 times over, so that one draw call can cover a batch of particles.
 * getMeshDisplay() looks for an entry with the same mesh, format and colour flag, and on a miss
 * makes one through buildRdrPassSet() and buildVB(). Both place copy n at n times the mesh's
 * vertex count, and the indexes meet their vertices only while the two agree on that distance. The
 * list keeps the entry used last in front, and _DisplayCount has to follow each insertion and
 * removal.
 */
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"

#include "ps_constraint_mesh_vertices.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace KV3D
{

namespace
{

/// `copies` copies of the triangles of `source`, each `vertexOffset` vertices after the previous one.
void DuplicatePrimitiveBlock(const CIndexBuffer &source, CIndexBuffer &dest, uint32 copies, uint32 vertexOffset)
{
    // Whole triangles only: one or two indexes left over at the end of a pass are dropped.
    const uint32 triangleCount = source.getNumIndexes() / 3;
    // Indexes of 16 bits reach vertex 65535, so with 64 copies a mesh of up to 1024 vertices fits.
    dest.setFormat(CIndexBuffer::Indices16);
    // So many triangles, repeated, are more indices than a buffer counts: the pass is left without any.
    if (uint64{triangleCount} * 3 * copies > std::numeric_limits<uint32>::max())
    {
        // At 64 copies a triangle takes 192 indexes, which puts the limit at 22,369,621 triangles.
        // The product above is made in 64 bits, since in 32 it would wrap round and slip under the
        // limit.
        kvwarning("A mesh particle cannot draw %u copies of a pass of %u triangles", copies, triangleCount);
        dest.setNumIndexes(0);
        return;
    }
    dest.setNumIndexes(triangleCount * 3 * copies);
    CIndexBufferRead input;
    source.lock(input);
    CIndexBufferReadWrite output;
    dest.lock(output);
    kvassertAs(output.getFormat() == CIndexBuffer::Indices16, "destBlock.getFormat() == CIndexBuffer::Indices16");
    const bool wide = input.getFormat() == CIndexBuffer::Indices32;
    uint32 offset = 0;
    uint32 position = 0;
    // `offset` moves on by one mesh per copy while `position` runs through the whole output. With
    // 24 vertices, triangle (0, 1, 2) becomes (48, 49, 50) in the third copy.
    for (uint32 copy = 0; copy < copies; ++copy, offset += vertexOffset)
    {
        for (uint32 triangle = 0; triangle < triangleCount; ++triangle, position += 3)
        {
            const uint32 corners[3] = {input.getIndex(3 * triangle), input.getIndex(3 * triangle + 1),
                                       input.getIndex(3 * triangle + 2)};
            if (wide)
            {
                kvassertAs(corners[0] + offset <= 0xffff, "currTriPtr[0] + currVertOffset <= 0xffff");
                kvassertAs(corners[1] + offset <= 0xffff, "currTriPtr[1] + currVertOffset <= 0xffff");
                kvassertAs(corners[2] + offset <= 0xffff, "currTriPtr[2] + currVertOffset <= 0xffff");
            }
            output.setTri(position, corners[0] + offset, corners[1] + offset, corners[2] + offset);
        }
    }
}

/// The values of the mesh in the types that it stores them in, with the colour that `format` may add, and its colours
/// in the byte order that it keeps them in. Weights keep room for four, whatever the mesh holds, as no particle is
/// skinned.
void layOutLike(CVertexBuffer &dest, const CVertexBuffer &mesh, uint32 format)
{
    dest.setVertexFormat(format);
    // Each value keeps the mesh's own type, so that buildVB() can copy bytes without converting
    // them. A colour that only `format` asks for is not in the mesh and gets no type from this
    // loop.
    for (uint32 slot = 0; slot < CVertexBuffer::NumValue; ++slot)
    {
        const auto value = CVertexBuffer::TValue(slot);
        if (slot != CVertexBuffer::Weight && mesh.hasValueEx(value))
            dest.addValueEx(value, mesh.getValueType(value));
    }
    dest.initEx();
    dest.setVertexColorFormat(mesh.getVertexColorFormat());
}

} // namespace

CPSConstraintMesh::CRdrPass::CRdrPass()
{
    PbLine.setFormat(CIndexBuffer::Indices16);
    PbTri.setFormat(CIndexBuffer::Indices16);
}

// Makes one pass for each render pass of matrix block 0. A mesh without a matrix block leaves the
// list empty, and renderPasses() then has nothing to draw.
void CPSConstraintMesh::CMeshDisplayShare::buildRdrPassSet(std::vector<CRdrPass> &passes, const CMesh &mesh)
{
    kvassertAs(mesh.getNbMatrixBlock() == 1, "m.getNbMatrixBlock() == 1");
    const uint32 count = mesh.getNbMatrixBlock() == 0 ? 0 : mesh.getNumRenderPasses(0);
    passes.resize(count);
    for (uint32 pass = 0; pass < count; ++pass)
    {
        passes[pass].Material = mesh.getMaterial(mesh.getRenderPassMaterial(0, pass));
        passes[pass].MeshMaterial = passes[pass].Material;
        DuplicatePrimitiveBlock(mesh.getRenderPassIndexBuffer(0, pass), passes[pass].PbTri, ConstraintMeshBatchSize,
                                mesh.getVertexBuffer().getNumVertices());
    }
}

// Fills `destVb` with 64 copies of the mesh. The draw routines rewrite positions, normals and
// scheme colours in each batch; other values, such as texture coordinates, are written only here,
// so they must be right in each copy.
void CPSConstraintMesh::CMeshDisplayShare::buildVB(CVertexBuffer &destVb, const CVertexBuffer &meshVb,
                                                   uint32 destFormat)
{
    const uint32 sourceFormat = meshVb.getVertexFormat();
    kvassertAs(destFormat == sourceFormat || destFormat == (sourceFormat | uint32(CVertexBuffer::PrimaryColorFlag)),
               "destFormat == meshVb.getVertexFormat() || destFormat == (meshVb.getVertexFormat() | (uint32) "
               "CVertexBuffer::PrimaryColorFlag)");
    const uint32 count = meshVb.getNumVertices();
    layOutLike(destVb, meshVb, destFormat);
    destVb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
    // A mesh of 24 vertices gets 64 * 24 = 1536 here. The number has to be set before the copying
    // below, which writes up to the last of them.
    destVb.setNumVertices(ConstraintMeshBatchSize * count);
    copyMeshVertices(meshVb, destVb,
                     [&](const uint8 *source, uint8 *dest)
                     {
                         // The first copy takes the mesh's values one by one; the batches write the colour that may
                         // lie between them.
                         const uint32 sourceSize = meshVb.getVertexSize();
                         const uint32 destSize = destVb.getVertexSize();
                         for (uint32 slot = 0; slot < CVertexBuffer::NumValue; ++slot)
                         {
                             const auto value = CVertexBuffer::TValue(slot);
                             if (!meshVb.hasValueEx(value) || !destVb.hasValueEx(value))
                                 continue;
                             const uint8 *from = source + meshVb.getValueOffEx(value);
                             uint8 *to = dest + destVb.getValueOffEx(value);
                             const uint32 size = copiedValueSize(meshVb, destVb, value);
                             for (uint32 vertex = 0; vertex < count; ++vertex)
                                 std::memcpy(to + size_t{vertex} * destSize, from + size_t{vertex} * sourceSize, size);
                         }
                         // The further copies share the first one's layout, so each is a single
                         // block: copy 2 of a mesh of 24 vertices starts at vertex 48. The first
                         // copy must be complete before this loop reads it.
                         for (uint32 copy = 1; copy < ConstraintMeshBatchSize; ++copy)
                             std::memcpy(dest + size_t{copy} * count * destSize, dest, size_t{count} * destSize);
                     });
}

void CPSConstraintMesh::CMeshDisplayShare::dropDeadEntries()
{
    for (auto entry = _Displays.begin(); entry != _Displays.end();)
    {
        if (entry->Mesh.get())
        {
            ++entry;
            continue;
        }
        // erase() returns the entry after the removed one, so the loop must not step forward again
        // here.
        entry = _Displays.erase(entry);
        --_DisplayCount;
    }
}

// Finds or builds the display for a mesh. The reference stays good until the entry is pushed out
// or dropped with its mesh, as list nodes do not move. `meshVb` is read only on a miss and is no
// part of the key.
CPSConstraintMesh::CMeshDisplay &CPSConstraintMesh::CMeshDisplayShare::getMeshDisplay(const CMesh *mesh,
                                                                                      const CVertexBuffer &meshVb,
                                                                                      uint32 format,
                                                                                      bool particleColors)
{
    kvassert(mesh);
    // An entry of a freed mesh could be taken for that of a new mesh at the same address.
    dropDeadEntries();
    for (auto entry = _Displays.begin(); entry != _Displays.end(); ++entry)
    {
        // `particleColors` changes nothing in what is built below. It keeps apart two displays of
        // one mesh and format, each with its own pass materials.
        if (entry->Format == format && entry->ParticleColors == particleColors && entry->Mesh.get() == mesh)
        {
            // splice() relinks the node without copying its buffers, and keeps the list ordered
            // from the latest use to the oldest.
            _Displays.splice(_Displays.begin(), _Displays, entry);
            return _Displays.front().Display;
        }
    }
    if (_DisplayCount == _MaxDisplays && !_Displays.empty())
    {
        // The last entry is the one that has gone unused the longest.
        _Displays.pop_back();
        --_DisplayCount;
    }
    CMeshDisplayEntry &entry = _Displays.emplace_front();
    entry.Mesh = const_cast<CMesh *>(mesh);
    entry.Format = format;
    entry.ParticleColors = particleColors;
    buildRdrPassSet(entry.Display.RenderPasses, *mesh);
    buildVB(entry.Display.VertexBuffer, meshVb, format);
    ++_DisplayCount;
    return entry.Display;
}

} // namespace KV3D
