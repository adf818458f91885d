/*
 * Turns build data into a geometry that can be drawn. Faces are placed in matrix blocks, corners
 * with equal values are merged into one vertex, and the links noted by the merge become the
 * indices of the render passes. compileRunTime then derives what depends on the finished buffers,
 * and runs again when the blend shapes are replaced. The merged corners point into the faces of
 * the build data, which must therefore stay in place until the vertex buffer is filled.
 */
#include "wyx/3d/mesh/mesh_geom.h"

#include "matrix_block_builder.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/3d/mesh/stripifier.h"
#include "wyx/misc/runtime/exception.h"

#include <cmath>
#include <map>
#include <utility>

namespace KV3D
{

namespace
{

using CMeshBuildData = CMesh::CMeshBuildData;

/// A corner with its place in a matrix block. Its weights follow from its vertex.
struct CPlacedCorner
{
    const CMesh::CCorner *Corner;
    CPaletteSkin Palette;
};

/// -1, 0 or 1. A number that is not one comes after all others and equals another such, so that the order stays strict
/// and a corner with one never takes the place of a corner without.
int compareNumbers(float a, float b)
{
    // If just a is not a number this gives 1 - 0 = 1, and if both are not, 0. Plain comparisons
    // would call such a value equal to everything, which breaks the order that std::map relies on.
    if (std::isnan(a) || std::isnan(b))
        return int(std::isnan(a)) - int(std::isnan(b));
    return a < b ? -1 : b < a ? 1 : 0;
}

/// By x, then y, then z.
int compareVectors(const CVector &a, const CVector &b)
{
    if (const int x = compareNumbers(a.x, b.x); x != 0)
        return x;
    if (const int y = compareNumbers(a.y, b.y); y != 0)
        return y;
    return compareNumbers(a.z, b.z);
}

/// Orders corners by the values that the format keeps.
struct CCornerOrder
{
    // Corners that differ in a value without a flag here still merge, because the difference would
    // not be stored.
    uint32 Flags;

    bool operator()(const CPlacedCorner &left, const CPlacedCorner &right) const
    {
        const CMesh::CCorner &a = *left.Corner;
        const CMesh::CCorner &b = *right.Corner;
        // Corners of different source vertices stay apart even at the same position, which is why
        // positions and weights need no comparison.
        if (a.Vertex != b.Vertex)
            return a.Vertex < b.Vertex;
        if (Flags & CVertexBuffer::NormalFlag)
        {
            if (const int order = compareVectors(a.Normal, b.Normal); order != 0)
                return order < 0;
        }
        for (uint32 set = 0; set < CVertexBuffer::MaxStage; ++set)
        {
            if (Flags & CVertexBuffer::TexCoord0Flag << set)
            {
                if (const int order = compareVectors(a.Uvws[set], b.Uvws[set]); order != 0)
                    return order < 0;
            }
        }
        if ((Flags & CVertexBuffer::PrimaryColorFlag) && a.Color != b.Color)
            return a.Color.getPacked() < b.Color.getPacked();
        if ((Flags & CVertexBuffer::SecondaryColorFlag) && a.Specular != b.Specular)
            return a.Specular.getPacked() < b.Specular.getPacked();
        // A stored vertex has one set of palette places, so a source vertex that sits at different
        // places in two blocks is stored twice.
        return left.Palette.MatrixId < right.Palette.MatrixId;
    }
};

// The merge and the buffer format both go by these flags. If they differed, corners could be
// merged although a stored value sets them apart.
uint32 getWorkingFlags(const CMeshBuildData &m)
{
    const uint32 dropped = m.isSkinned() ? 0 : CVertexBuffer::PaletteSkinFlag;
    return (m.VertexFlags & ~dropped) | CVertexBuffer::PositionFlag;
}

/// Fills `m.CornerLinks`, and returns the corner that stands for each vertex.
std::vector<CPlacedCorner> mergeCorners(CMeshBuildData &m, std::span<const CFacePlacement> placements)
{
    std::map<CPlacedCorner, uint32, CCornerOrder> vertexIds(CCornerOrder{getWorkingFlags(m)});
    std::vector<CPlacedCorner> vertices;
    m.CornerLinks.clear();
    m.CornerLinks.reserve(3 * m.Faces.size());
    for (uint32 face = 0; face < m.Faces.size(); ++face)
    {
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            const CPlacedCorner placed{&m.Faces[face].Corner[corner], placements[face].Palettes[corner]};
            // Proposes the next free index, which is used if the corner is new. Two triangles that
            // share an edge with equal values give six links but four vertices.
            const auto [entry, isNew] = vertexIds.try_emplace(placed, static_cast<uint32>(vertices.size()));
            if (isNew)
                vertices.push_back(placed);
            m.CornerLinks.push_back({face, corner, entry->second});
        }
    }
    return vertices;
}

void writeVertex(CVertexBufferReadWrite &vertices, uint32 index, const CPlacedCorner &placed, const CMeshBuildData &m)
{
    const CVertexBuffer &buffer = *vertices.getParent();
    const CMesh::CCorner &corner = *placed.Corner;

    vertices.setVertexCoord(index, m.Vertices[corner.Vertex]);
    if (buffer.hasValueEx(CVertexBuffer::Normal))
        vertices.setNormalCoord(index, corner.Normal);
    for (uint32 set = 0; set < CVertexBuffer::MaxStage; ++set)
    {
        const auto value = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + set);
        if (!buffer.hasValueEx(value))
            continue;
        if (m.NumCoords[set] == 2)
            vertices.setTexCoord(index, set, corner.Uvws[set].x, corner.Uvws[set].y);
        else
            vertices.setValueFloat3Ex(value, index, corner.Uvws[set]);
    }
    if (buffer.hasValueEx(CVertexBuffer::PrimaryColor))
        vertices.setColor(index, corner.Color);
    if (buffer.hasValueEx(CVertexBuffer::SecondaryColor))
        vertices.setSpecular(index, corner.Specular);
    if (buffer.hasValueEx(CVertexBuffer::PaletteSkin))
    {
        vertices.setPaletteSkin(index, placed.Palette);
        for (uint32 entry = 0; entry < KV3D_MESH_SKINNING_MAX_MATRIX; ++entry)
            vertices.setWeight(index, entry, m.SkinWeights[corner.Vertex].Weights[entry]);
    }
}

void fillVertexBuffer(CVertexBuffer &buffer, std::span<const CPlacedCorner> corners, const CMeshBuildData &m)
{
    // Format and size are settled before the buffer is opened for writing.
    m.setVertexFormat(buffer, getWorkingFlags(m));
    buffer.setNumVertices(static_cast<uint32>(corners.size()));
    CVertexBufferReadWrite vertices(buffer);
    for (uint32 index = 0; index < corners.size(); ++index)
        writeVertex(vertices, index, corners[index], m);
}

void fillRenderPasses(std::vector<CMatrixBlock> &blocks, std::span<const CFacePlacement> placements,
                      const CMeshBuildData &m)
{
    // The key order gives a block its passes by ascending material: faces of materials 2 and 0
    // make a pass for 0 and then one for 2. A material without faces in a block gets no pass
    // there. Links come in threes, and a face has one block and one material, so the lists hold
    // whole triangles.
    std::map<std::pair<uint32, uint32>, std::vector<uint32>> indicesByBlockAndMaterial;
    for (const CMesh::CCornerLink &link : m.CornerLinks)
    {
        const auto material = static_cast<uint32>(m.Faces[link.FaceIndex].MaterialId);
        indicesByBlockAndMaterial[{placements[link.FaceIndex].MatrixBlock, material}].push_back(link.VertexIndex);
    }
    for (const auto &[key, indices] : indicesByBlockAndMaterial)
    {
        CMesh::CRdrPass &pass = blocks[key.first].RdrPass.emplace_back();
        pass.MaterialIndex = key.second;
        pass.PBlock.setFormat(CIndexBuffer::Indices32);
        pass.PBlock.setIndexes(indices);
    }
}

void checkBlendShapes(const std::vector<CMorphTarget> &blendShapes, size_t vertexCount)
{
    for (const CMorphTarget &shape : blendShapes)
    {
        if (!shape.fits(static_cast<uint32>(vertexCount)))
            throw KVMISC::Exception("Blend shape '%s' does not fit the mesh", shape.Name.c_str());
    }
}

} // namespace

void CMeshGeom::build(CMesh::CMeshBuildData &m, uint32 numMaxMaterial)
{
    // Missing vertices or faces are no error: the result is an empty geometry with a named buffer.
    if (m.Vertices.empty() || m.Faces.empty())
    {
        *this = CMeshGeom();
        _VBuffer.setName("CMeshGeom");
        return;
    }
    kvassertAs(numMaxMaterial > 0, "numMaxMaterial>0");
    m.checkFaces(numMaxMaterial);

    // Blocks and corners are made as locals, so that an exception up to the blend shape check
    // leaves the former geometry as it was.
    std::vector<CFacePlacement> placements(m.Faces.size());
    std::vector<CMatrixBlock> blocks = m.isSkinned() ? buildSkin(m, placements) : std::vector<CMatrixBlock>(1);
    const std::vector<CPlacedCorner> corners = mergeCorners(m, placements);
    // Shapes are measured against the merged vertices, which can outnumber m.Vertices, as a corner
    // with its own normal or coordinates adds a vertex.
    checkBlendShapes(m.BlendShapes, corners.size());

    *this = CMeshGeom();
    _BBox = m.makeBBox();
    _Skinned = m.isSkinned();
    _MatrixBlocks = std::move(blocks);
    _MeshMorpher.BlendShapes = m.BlendShapes;
    _MeshVertexProgram = m.MeshVertexProgram;
    fillVertexBuffer(_VBuffer, corners, m);
    fillRenderPasses(_MatrixBlocks, placements, m);
    // Comes before compileRunTime, which copies the triangles of a skin into its shadow skin.
    optimizeTriangleOrder();
    // Until this call the palettes hold indices into m.BonesNames; afterwards they hold indices
    // into _BonesNames.
    nameBones(m.BonesNames);
    compileRunTime();
}

void CMeshGeom::nameBones(const std::vector<std::string> &buildNames)
{
    for (CMatrixBlock &block : _MatrixBlocks)
    {
        for (uint32 &bone : block.getPalette())
        {
            kvassertAs(bone < buildNames.size(), "mb.MatrixId[matrix] < m.BonesNames.size()");
            // A bone is named again for each palette that holds it: palettes 5, 2 and 5 store the
            // names of 5, 2 and 5, and become 0, 1 and 2. A bone without a name gets an empty one,
            // so that the numbering still holds.
            _BonesNames.push_back(bone < buildNames.size() ? buildNames[bone] : std::string());
            bone = static_cast<uint32>(_BonesNames.size() - 1);
        }
    }
}

void CMeshGeom::optimizeTriangleOrder()
{
    forEachMutablePass([](CMesh::CRdrPass &pass) { CStripifier::optimizeTriangles(pass.PBlock, pass.PBlock); });
}

void CMeshGeom::compileRunTime()
{
    if (_Skinned)
    {
        bkupOriginalSkinVertices();
        listSkinnedVertices();
        buildShadowSkin();
    }
    _PreciseClipping = _BBox.getMaxRadius() >= PreciseClippingRadius;

    // Skinning and blend shapes change the vertices after the build, which rules out block
    // rendering and static memory.
    const bool isRewritten = _Skinned || hasBlendShapes();
    _SupportMBRFlags = 0;
    // Drawing in blocks needs a single matrix block with at least one pass. A vertex program that
    // supports it gives MBRSupported alone, without the sorting per material.
    if (!isRewritten && _MatrixBlocks.size() == 1 && !_MatrixBlocks[0].RdrPass.empty())
    {
        if (!_MeshVertexProgram)
            _SupportMBRFlags = MBRSupported | MBRPerMaterial;
        else if (_MeshVertexProgram->supportsMeshBlocks())
            _SupportMBRFlags = MBRSupported;
    }
    _VBuffer.setPreferredMemory(isRewritten ? CVertexBuffer::RAMPreferred : CVertexBuffer::StaticPreferred, false);
}

void CMeshGeom::setBlendShapes(const std::vector<CMorphTarget> &blendShapes)
{
    // Throws before anything is changed, so shapes that do not fit leave the geometry as it was.
    checkBlendShapes(blendShapes, _VBuffer.getNumVertices());
    // compileRunTime takes the current vertices as the bind pose, so a skin caught in
    // mid-animation must be put back first.
    restoreUnanimatedVertices();
    _MeshMorpher.BlendShapes = blendShapes;
    compileRunTime();
}

void CMeshGeom::applyMaterialRemap(const std::vector<sint32> &remap)
{
    forEachMutablePass(
        [&](CMesh::CRdrPass &pass)
        {
            // The entry at the old index is the new index: with a remap of -1, 0, 1 a pass of
            // material 2 gets 1. An index past the end makes at throw. A negative entry must
            // belong to a material that no pass uses.
            const sint32 material = remap.at(pass.MaterialIndex);
            kvassertAs(material >= 0, "remap[matId]>=0");
            if (material >= 0)
                pass.MaterialIndex = static_cast<uint32>(material);
        });
}

} // namespace KV3D
