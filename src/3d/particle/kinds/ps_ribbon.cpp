/*
 * Draws particle trails as tapering meshes, by sweeping a cross-section along the points of each
 * particle's path. displayRibbons settles the level of detail, then asks getVBnPB for a vertex and
 * index buffer pair made for that segment count and slice size. Indexes, texture coordinates and
 * fading greys are written once, when the pair is made; positions and scheme colours are rewritten
 * for each batch. The index builder, the attribute builder and the mesh writer must therefore
 * agree on one vertex order: trail by trail, slice by slice from the head, corner by corner.
 */
#include "wyx/3d/particle/kinds/ps_ribbon.h"

#include "ps_trail_material.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

// The order of the corners matters: buildIndexes joins each to the next and the last to the first
// or, in pair mode, takes them two by two.
const CVector CPSRibbon::Triangle[3] = {{0, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
const CVector CPSRibbon::Diamond[4] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
const CVector CPSRibbon::Octagon[8] = {{-0.5f, 1, 0}, {0.5f, 1, 0},   {1, 0.5f, 0},   {1, -0.5f, 0},
                                       {0.5f, -1, 0}, {-0.5f, -1, 0}, {-1, -0.5f, 0}, {-1, 0.5f, 0}};
// Successive corners are not neighbours on the outline, so the sides cross each other and form a
// five-pointed star.
const CVector CPSRibbon::Star[5] = {{0, 1, 0}, {1, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {-1, -1, 0}};
const CVector CPSRibbon::SegmentX[2] = {{1, 0, 0}, {-1, 0, 0}};
const CVector CPSRibbon::SegmentY[2] = {{0, 1, 0}, {0, -1, 0}};
const CVector CPSRibbon::SegmentZ[2] = {{0, 0, 1}, {0, 0, -1}};
const CVector CPSRibbon::Cross[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

CPSRibbon::CVBCache CPSRibbon::_VBMaps[16];

namespace
{

// Scratch tables of the drawing, which is single-threaded; they only grow.
std::vector<CVector> TrailPoints;
std::vector<float> Sizes;

/// The axes that a cross-section is turned by; all null until the path gives a direction.
struct CSliceFrame
{
    CVector I = CVector::Null;
    CVector J = CVector::Null;
    CVector K = CVector::Null;
};

// Compared with each component of a direction. Below it turnFrame leaves the frame alone, so a
// slice where the particle hardly moved keeps the axes of the slice before it.
constexpr float MinDirection = 0.0001f;

void turnFrame(CSliceFrame &frame, const CVector &direction, CPSRibbon::TOrientation orientation)
{
    if (orientation == CPSRibbon::AlongPath)
    {
        if (std::fabs(direction.x) > MinDirection || std::fabs(direction.y) > MinDirection ||
            std::fabs(direction.z) > MinDirection)
        {
            CMatrix basis;
            CPSUtil::buildBasisFromVector(direction, basis);
            frame = {basis.getI(), basis.getJ(), basis.getK()};
        }
        return;
    }
    // The other turning orientations keep the section upright and follow only the horizontal
    // heading: a direction of (3, 4, z) gives a = 0.6 and b = 0.8, hence I = (-0.8, 0.6, 0). A
    // vertical path has no heading and leaves the frame as it was.
    if (std::fabs(direction.x) > MinDirection || std::fabs(direction.y) > MinDirection)
    {
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        const float a = length != 0 ? direction.x / length : 0.f;
        const float b = length != 0 ? direction.y / length : 0.f;
        frame = {CVector(-b, a, 0), CVector(0, 0, 1), CVector(a, b, 0)};
    }
}

uint8 *writeVertex(uint8 *dest, const CVector &position)
{
    *reinterpret_cast<CVector *>(dest) = position;
    return dest;
}

/// How a cross-section, sized in the located's units and laid on its axes, goes into the basis where the samples are
/// kept: `Linear` the located's axes there (null when the bases are the same), `Scale` the length there of one unit
/// of the located.
struct CShapeFrame
{
    const CMatrix *Linear = nullptr;
    float Scale = 1;
};

/// Writes the `nbSegs` + 1 slices of one trail at `dest` and returns the address after them.
template <bool Textured>
uint8 *computeRibbonMesh(uint8 *dest, uint32 vertexSize, const CVector *points, const std::vector<CVector> &shape,
                         uint32 nbSegs, float sizeStep, float size, CPSRibbon::TOrientation orientation,
                         const CShapeFrame &shapeFrame)
{
    // A textured slice repeats its first corner at the end, since that corner needs a different
    // texture coordinate when the outline closes.
    const uint32 perSlice = uint32(shape.size()) + (Textured ? 1 : 0);
    const auto collapsedSlice = [&](const CVector &point)
    {
        for (uint32 q = 0; q < perSlice; ++q, dest += vertexSize)
            writeVertex(dest, point);
    };
    if (orientation < CPSRibbon::AlongPath || orientation >= CPSRibbon::OrientationLast)
    {
        kvassertAs(false, "0");
        // The whole trail collapses onto its head, so that the batch keeps its layout.
        for (uint32 k = 0; k <= nbSegs; ++k)
            collapsedSlice(points[0]);
        return dest;
    }
    // While the axes are still null, the offsets come out as zero and the slices shrink onto their
    // points.
    CSliceFrame frame;
    for (uint32 k = 0; k < nbSegs; ++k)
    {
        // The width falls linearly from the head: size 2 over 4 segments has a step of 0.5 and
        // gives 2, 1.5, 1 and 0.5.
        const float scale = size - float(k) * sizeStep;
        const CVector &point = points[k];
        // Points run from the head to the oldest, so this difference points the way the particle
        // travels.
        if (orientation != CPSRibbon::FixedAxes)
            turnFrame(frame, point - points[k + 1], orientation);
        uint8 *first = dest;
        for (const CVector &corner : shape)
        {
            const CVector scaled = scale * corner;
            // Fixed axes belong to the located, so the corner needs its whole matrix. The turned
            // axes come from points already in the sample basis, where only the length of a unit
            // has to be converted.
            const CVector offset =
                orientation == CPSRibbon::FixedAxes
                    ? (shapeFrame.Linear ? shapeFrame.Linear->mulVector(scaled) : scaled)
                    : (frame.I * scaled.x + frame.J * scaled.y + frame.K * scaled.z) * shapeFrame.Scale;
            writeVertex(dest, point + offset);
            dest += vertexSize;
        }
        if constexpr (Textured)
        {
            writeVertex(dest, *reinterpret_cast<const CVector *>(first));
            dest += vertexSize;
        }
    }
    // The taper reaches zero here, and this point has no older neighbour to take a direction from.
    collapsedSlice(points[nbSegs]);
    return dest;
}

uint8 *ComputeUntexturedRibbonMesh(uint8 *dest, uint32 vertexSize, const CVector *points,
                                   const std::vector<CVector> &shape, uint32 nbSegs, float sizeStep, float size,
                                   CPSRibbon::TOrientation orientation, const CShapeFrame &shapeFrame)
{
    return computeRibbonMesh<false>(dest, vertexSize, points, shape, nbSegs, sizeStep, size, orientation, shapeFrame);
}

uint8 *ComputeTexturedRibbonMesh(uint8 *dest, uint32 vertexSize, const CVector *points,
                                 const std::vector<CVector> &shape, uint32 nbSegs, float sizeStep, float size,
                                 CPSRibbon::TOrientation orientation, const CShapeFrame &shapeFrame)
{
    return computeRibbonMesh<true>(dest, vertexSize, points, shape, nbSegs, sizeStep, size, orientation, shapeFrame);
}

void setTri(CIndexBufferReadWrite &indexes, uint32 &position, const CVertexBuffer &vb, uint32 i0, uint32 i1, uint32 i2)
{
    kvassert(i0 < vb.getNumVertices());
    kvassert(i1 < vb.getNumVertices());
    kvassert(i2 < vb.getNumVertices());
    indexes.setTri(position, i0, i1, i2);
    position += 3;
}

} // namespace

uint32 CPSRibbon::getNumVerticesInSlice() const
{
    // In pair mode each pair is a separate strip with its own two edges, so no corner has to be
    // repeated for the texture.
    const uint32 points = uint32(_Shape.size());
    return getPairMode() ? points : points + (_Tex ? 1 : 0);
}

uint32 CPSRibbon::getNumRibbonsInVB() const
{
    // Aims at 512 vertices a batch: 8 segments with 5 vertices a slice take 45 a trail, so 11
    // trails fit. A longer trail still gets a batch of its own.
    const uint32 perTrail = (_LODNbSegs + 1) * std::max(getNumVerticesInSlice(), uint32(1));
    return std::max(512 / perTrail, uint32(1));
}

void CPSRibbon::buildIndexes(CIndexBuffer &pb, const CVertexBuffer &vb, uint32 perBatch) const
{
    const uint32 points = uint32(_Shape.size());
    const uint32 perSlice = getNumVerticesInSlice();
    const bool pairMode = getPairMode();
    pb.setFormat(CIndexBuffer::Indices16);
    // Two triangles, so six indexes, for each side or pair on each segment. Must match
    // trianglesPerTrail in displayRibbons.
    pb.setNumIndexes(_LODNbSegs * 6 * perBatch * (pairMode ? points / 2 : points));
    CIndexBufferReadWrite indexes;
    pb.lock(indexes);
    uint32 position = 0;
    uint32 slice = 0;
    for (uint32 trail = 0; trail < perBatch; ++trail)
    {
        for (uint32 j = 0; j <= _LODNbSegs; ++j, slice += perSlice)
        {
            // The last slice starts no segment. It is still stepped over, so that no triangle
            // links one trail to the next.
            if (j == _LODNbSegs)
                continue;
            const uint32 next = perSlice;
            if (pairMode)
            {
                for (uint32 w = slice; w < slice + points; w += 2)
                {
                    setTri(indexes, position, vb, w, w + next, w + next + 1);
                    setTri(indexes, position, vb, w, w + next + 1, w + 1);
                }
                continue;
            }
            for (uint32 w = slice; w + 1 < slice + points; ++w)
            {
                setTri(indexes, position, vb, w, w + next, w + next + 1);
                setTri(indexes, position, vb, w, w + next + 1, w + 1);
            }
            const uint32 c = slice + points - 1;
            // The closing side ends on the repeated corner when textured, otherwise on the first
            // corner: with 4 corners in slice 0, c is 3 and d is 4 or 0.
            const uint32 d = _Tex ? c + 1 : slice;
            setTri(indexes, position, vb, c, c + next, d + next);
            setTri(indexes, position, vb, c, d + next, d);
        }
    }
}

void CPSRibbon::buildVertexAttributes(CVertexBuffer &vb, uint32 perBatch) const
{
    const uint32 points = uint32(_Shape.size());
    const uint32 perSlice = getNumVerticesInSlice();
    const bool fading = isColorFadingEnabled();
    const bool schemeFading = _ColorScheme && fading;
    // With a colour scheme the vertex colour is rewritten for each batch, so the fading goes
    // through texture set 0 and the trail's own texture moves to set 1.
    const uint32 textureSet = schemeFading ? 1 : 0;
    CVertexBufferReadWrite vertices;
    vb.lock(vertices);
    uint32 vertex = 0;
    for (uint32 trail = 0; trail < perBatch; ++trail)
    {
        for (uint32 j = 0; j <= _LODNbSegs; ++j)
        {
            // Runs from 0 at the head to 1 at the tail; the segment count must not be zero, which
            // displayRibbons sees to before asking for buffers.
            const float x = float(j) / float(_LODNbSegs);
            for (uint32 q = 0; q < perSlice; ++q, ++vertex)
            {
                kvassertAs(vertex < vb.getNumVertices(), "vbIndex < vb.getNumVertices()");
                if (_Tex)
                {
                    // Pairs alternate between 0 and 1. Around a closed section of 4 corners v goes
                    // 1, 0.75, 0.5, 0.25, then 0 on the repeated corner.
                    const float v = getPairMode() ? float(q & 1) : (q == points ? 0.f : 1.f - float(q) / float(points));
                    vertices.setTexCoord(vertex, textureSet, x, v);
                }
                if (schemeFading)
                    vertices.setTexCoord(vertex, 0, 0.5f - 0.5f * x, 0);
                else if (fading)
                    vertices.setColor(vertex, trailFadingGrey(x));
            }
        }
    }
}

CPSRibbon::CVBnPB &CPSRibbon::getVBnPB()
{
    const bool fading = isColorFadingEnabled();
    // Each combination of the four states has its own cache, since they decide the vertex format
    // and the attributes written once: textured and fading alone gives 4 + 1 = 5.
    CVBCache &cache = _VBMaps[(getPairMode() ? 8 : 0) + (_Tex ? 4 : 0) + (_ColorScheme ? 2 : 0) + (fading ? 1 : 0)];
    const uint32 perTrail = _LODNbSegs + 1;
    const uint32 perSlice = getNumVerticesInSlice();
    // Slices in the high half and vertices a slice in the low half, so each level of detail gets
    // its own buffers.
    const uint32 key = (perTrail << 16) | perSlice;
    if (CVBnPB *found = cache.find(key))
        return *found;

    const uint32 perBatch = getNumRibbonsInVB();
    // Adding may first empty this cache to stay within its vertex limit, which destroys its
    // earlier entries: keep no reference to one across this call.
    CVBnPB &entry = cache.add(key, perTrail * perBatch * perSlice);
    entry.VB = std::make_unique<CVertexBuffer>("CPSRibbon::CVBnPB::VB");
    entry.PB = std::make_unique<CIndexBuffer>("CPSRibbon::CVBnPB::PB");
    CVertexBuffer &vb = *entry.VB;
    vb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
    const bool schemeFading = _ColorScheme && fading;
    vb.setVertexFormat(CVertexBuffer::PositionFlag | (_ColorScheme || fading ? CVertexBuffer::PrimaryColorFlag : 0) |
                       (schemeFading || _Tex ? CVertexBuffer::TexCoord0Flag : 0) |
                       (schemeFading && _Tex ? CVertexBuffer::TexCoord1Flag : 0));
    vb.setNumVertices(perTrail * perBatch * perSlice);
    buildIndexes(*entry.PB, vb, perBatch);
    buildVertexAttributes(vb, perBatch);
    return entry;
}

void CPSRibbon::displayRibbons(uint32 count, uint32 srcStep)
{
    // Without this test, computeRibbon could return without writing, and the mesh would be built
    // from points left by another trail.
    if (count == 0 || !takesPoints())
        return;
    kvassert(_Owner);
    updateColor(getSystemColor());
    // Must come before the buffers are fetched and the batch is sized, as both depend on
    // _LODNbSegs.
    updateLOD();
    if (_LODNbSegs < 2 || _Shape.empty())
        return;
    const float date = _Owner->getOwner()->getSystemDate();
    CVBnPB &entry = getVBnPB();
    CVertexBuffer &vb = *entry.VB;
    const uint32 vertexSize = vb.getVertexSize();
    IDriver &driver = beginTrailDraw(count);
    const uint32 perBatch = getNumRibbonsInVB();
    refreshFlags();
    updateMaterial();
    setupColor();
    takeDriverColorOrder(driver, vb);
    const uint32 perTrail = _LODNbSegs + 1;
    const uint32 perSlice = getNumVerticesInSlice();
    TrailPoints.resize(perTrail);
    if (Sizes.size() < perBatch)
        Sizes.resize(perBatch);
    // Must agree with getNumVerticesInSlice, or the mesh writer would drift from the layout that
    // the indexes expect.
    const bool textured = _Tex && !getPairMode();
    const uint32 points = uint32(_Shape.size());
    const uint32 trianglesPerTrail = points * _LODNbSegs * (getPairMode() ? 1 : 2);
    // The size and the fixed axes are the located's, whatever basis the samples are kept in.
    CShapeFrame shapeFrame;
    // The length of one converted unit axis stands for the scale along all three.
    if (const CMatrix *toSample = getOwnerToSampleMatrix())
        shapeFrame = {toSample, toSample->mulVector(CVector::I).norm()};

    uint32 done = 0;
    // Fixed point with 16 fractional bits, so that a step can skip particles evenly: a srcStep of
    // 0x18000 draws particles 0, 1, 3, 4.
    uint32 particle = 0;
    while (done != count)
    {
        const uint32 batch = std::min(perBatch, count - done);
        // The last batch may be shorter: 25 trails at 11 a batch go as 11, 11 and 3. The indexes
        // still fit, as its trails are the first ones of the buffer.
        vb.setNumVertices(perTrail * batch * perSlice);
        {
            CVertexBufferReadWrite access;
            vb.lock(access);
            auto sizes = PSScheme::makeBatch<float>(_SizeScheme.get(), _ParticleSize, _Owner, done, Sizes.data(), batch,
                                                    srcStep);
            if (_ColorScheme)
                _ColorScheme->makeN(_Owner, done, access.getColorPointer(0), vertexSize, batch, perTrail * perSlice,
                                    srcStep);
            auto *dest = reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0));
            for (uint32 trail = 0; trail < batch; ++trail, particle += srcStep, ++sizes)
            {
                const float size = *sizes;
                computeTrailPoints(particle >> 16, date, TrailPoints.data(), sizeof(CVector));
                const float sizeStep = size / float(_LODNbSegs);
                dest = (textured ? ComputeTexturedRibbonMesh : ComputeUntexturedRibbonMesh)(
                    dest, vertexSize, TrailPoints.data(), _Shape, _LODNbSegs, sizeStep, size, _Orientation, shapeFrame);
            }
        }
        driver.setIndexBuffer(*entry.PB);
        driver.activeVertexBuffer(vb);
        driver.drawIndexedTriangles(_Mat, 0, trianglesPerTrail * batch);
        done += batch;
    }
}

} // namespace KV3D
