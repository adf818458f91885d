/*
 * Turns a source mesh into a vegetable shape, or reads and writes a finished one, and tells which
 * render pass it belongs to. The flags settled in build decide both the vertex layout and the
 * answer of getRdrPass. The second texture coordinate carries the bend weight that the manager
 * reads when it places an instance. Shapes read from a stream have their layout and indices
 * checked before use.
 */
#include "wyx/3d/vegetation/vegetable_shape.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// From 0 to 1.
std::vector<float> bendWeightsOf(const CVertexBuffer &mesh)
{
    const CVertexBufferRead vertices(mesh);
    std::vector<float> weights(mesh.getNumVertices());
    // Vertex colours take precedence, with red as the weight: 51 gives 0.2. In BGRA data the red
    // byte lies where the B member is read, hence the switch.
    if (mesh.hasValueEx(CVertexBuffer::PrimaryColor))
    {
        const bool blueFirst = mesh.getVertexColorFormat() == CVertexBuffer::BGRA;
        for (uint32 index = 0; index < weights.size(); ++index)
        {
            const CRGBA stored = *vertices.getColorPointer(index);
            weights[index] = (blueFirst ? stored.B : stored.R) / 255.f;
        }
        return weights;
    }

    // Without colours the weight grows with height: at a highest z of 2, a vertex at 0.5 gets
    // 0.25. Vertices below 0 get 0, and so does the whole mesh if none rises above it.
    float maxZ = 0;
    for (uint32 index = 0; index < weights.size(); ++index)
        maxZ = std::max(maxZ, vertices.getVertexCoordPointer(index)->z);
    for (uint32 index = 0; index < weights.size() && maxZ > 0; ++index)
        weights[index] = std::max(0.f, vertices.getVertexCoordPointer(index)->z / maxZ);
    return weights;
}

} // namespace

// The flags are set in order, since later ones depend on earlier ones: without normals there is no
// lighting, and hence no precomputed or best-sided lighting.
void CVegetableShape::build(const CVegetableShapeBuild &vbuild)
{
    kvassert(vbuild.VB.getVertexFormat() & CVertexBuffer::TexCoord0Flag);
    const bool textured = vbuild.VB.hasValueEx(CVertexBuffer::TexCoord0);

    Lighted = vbuild.Lighted && vbuild.VB.hasValueEx(CVertexBuffer::Normal);
    DoubleSided = vbuild.DoubleSided;
    PreComputeLighting = Lighted && vbuild.PreComputeLighting;
    // The one sorted pass is double-sided, and its vertex program does no lighting.
    AlphaBlend = vbuild.AlphaBlend && DoubleSided && (!Lighted || PreComputeLighting);
    BestSidedPreComputeLighting = PreComputeLighting && vbuild.BestSidedPreComputeLighting;
    BendCenterMode = vbuild.BendCenterMode;
    TriangleIndices = vbuild.PB.getIndexes();

    // Normals take room only in lighted shapes, so other code must test Lighted before reading
    // them.
    VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag |
                       (Lighted ? CVertexBuffer::NormalFlag : 0));
    VB.setNumVertices(vbuild.VB.getNumVertices());

    const std::vector<float> weights = bendWeightsOf(vbuild.VB);
    const CVertexBufferRead source(vbuild.VB);
    CVertexBufferReadWrite vertices(VB);
    for (uint32 index = 0; index < VB.getNumVertices(); ++index)
    {
        vertices.setVertexCoord(index, *source.getVertexCoordPointer(index));
        if (Lighted)
            vertices.setNormalCoord(index, *source.getNormalCoordPointer(index));
        vertices.setTexCoord(index, 0, textured ? *source.getTexCoordPointer(index) : CUV());
        // Only u is used. A weight of 0.5 with a MaxBendWeight of 2 stores 1.
        vertices.setTexCoord(index, 1, weights[index] * vbuild.MaxBendWeight, 0);
    }
}

// Lighting left to the vertex program decides first. A shape with precomputed lighting counts as
// unlit here, its light being in the vertex colours.
TVegetableRdrPass CVegetableShape::getRdrPass(TVegetableWater waterState) const
{
    if (Lighted && !PreComputeLighting)
        return DoubleSided ? RdrPassLighted2Sided : RdrPassLighted;
    if (!DoubleSided)
        return RdrPassUnlit;
    // A sort block goes either to the layers under water or to those above, so a plant that
    // crosses the surface uses the unsorted pass.
    return AlphaBlend && waterState != IntersectWater ? RdrPassUnlit2SidedZSort : RdrPassUnlit2Sided;
}

// A false result means the name was not found; it does not report trouble while reading the
// record.
bool CVegetableShape::loadShape(const std::string &shapeName)
{
    const std::string path = CPath::lookup(shapeName, false);
    if (path.empty())
        return false;
    readRecord(path, *this);
    return true;
}

// One function serves both directions, so the order of the calls is the stored format and cannot
// change without a new version.
void CVegetableShape::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    for (const uint32 letters : {fourLetters("WYX_"), fourLetters("_VEG"), fourLetters("ETAB"), fourLetters("LE__")})
        stream.serialMagicCheck(letters);
    stream.serial(Lighted, DoubleSided, PreComputeLighting, AlphaBlend, BendCenterMode, VB, TriangleIndices);
    // Version 0 has no such value, and its shapes get false.
    if (version >= 1)
        stream.serial(BestSidedPreComputeLighting);
    else
        BestSidedPreComputeLighting = false;

    if (stream.isReading())
        checkGeometry(stream);
}

// The manager reads vertices by these types and indexes them without further tests, so a mismatch
// has to be stopped here.
void CVegetableShape::checkGeometry(const IStream &stream) const
{
    const auto has = [this](CVertexBuffer::TValue value, CVertexBuffer::TType type)
    { return VB.hasValueEx(value) && VB.getValueType(value) == type; };
    const bool complete = has(CVertexBuffer::Position, CVertexBuffer::Float3) &&
                          has(CVertexBuffer::TexCoord0, CVertexBuffer::Float2) &&
                          has(CVertexBuffer::TexCoord1, CVertexBuffer::Float2) &&
                          (!Lighted || has(CVertexBuffer::Normal, CVertexBuffer::Float3));
    // A shape without vertices passes whatever its format, as there is nothing to read.
    stream.checkData(VB.getNumVertices() == 0 || (complete && VB.getVertexSize() % sizeof(float) == 0),
                     "the vertices of a vegetable shape lack a value");

    const auto exists = [this](uint32 index) { return index < VB.getNumVertices(); };
    // With 4 vertices, an index of 4 is refused; so is a list whose length is not a multiple of 3.
    stream.checkData(TriangleIndices.size() % 3 == 0 && std::ranges::all_of(TriangleIndices, exists),
                     "a triangle of a vegetable shape lacks a vertex");
}

} // namespace KV3D
