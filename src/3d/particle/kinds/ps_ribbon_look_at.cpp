/*
 * Draws each particle's trail as a textured strip that turns with the viewer. displayRibbons
 * settles the level of detail, fetches matching buffers from a static cache and fills them one
 * batch of trails at a time. The points of a trail are sampled and projected, then
 * computeLookAtPair spreads each into two vertices across the strip's direction on screen. Texture
 * coordinates and indexes depend only on the segment count, so getVBnPB writes them once, when it
 * creates the buffers. The cache and the scratch tables are static, so two draws must not overlap.
 */
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KV3D
{

// Entry 0 serves strips without a colour scheme, entry 1 those with one, because their vertex
// formats differ. Inside each cache the key is the number of points per trail.
CPSRibbonLookAt::CVBCache CPSRibbonLookAt::_VBMaps[2];

namespace
{

/// Points in front of this depth are projected; the strip is cut there.
constexpr float NearDepth = 0.01f;

// Scratch tables of the drawing, which is single-threaded; they only grow.
std::vector<CPSRibbonLookAt::CViewPoint> ViewPoints;
std::vector<float> Sizes;

// Divides x and z by the depth but leaves the depth itself in Proj.y, where it can be compared
// with NearDepth. A view position of (2, 4, 1) gives (0.5, 4, 0.25).
void project(const CMatrix &viewMatrix, CPSRibbonLookAt::CViewPoint &point)
{
    const CVector view = viewMatrix.mulPoint(point.Pos);
    // A point on the viewer's plane lies behind the near depth, where only its depth is read.
    if (std::fabs(view.y) > 1e-7f * 1e-7f)
        point.Proj = CVector(view.x / view.y, view.y, view.z / view.y);
    else
        point.Proj = CVector(0, view.y, 0);
}

CVector projectOnce(const CMatrix &viewMatrix, const CVector &position)
{
    CPSRibbonLookAt::CViewPoint point{position, CVector::Null};
    project(viewMatrix, point);
    return point.Proj;
}

// The second position lies exactly one vertexSize after the first. The strip is therefore twice as
// wide as the offset is long, and a null offset makes both vertices coincide.
void writePair(uint8 *dest, uint32 vertexSize, const CVector &center, const CVector &offset)
{
    *reinterpret_cast<CVector *>(dest) = center + offset;
    *reinterpret_cast<CVector *>(dest + vertexSize) = center - offset;
}

// Turns the screen direction (dx, dz) by a quarter turn and scales it to the given size. With dx =
// 3, dz = 4 and size 10 the length is 5, so the offset is 6 * up - 8 * right.
CVector sideOffset(float dx, float dz, const CVector &right, const CVector &up, float size)
{
    const float length = std::sqrt(dx * dx + dz * dz);
    // A direction of almost no length is left unscaled, which avoids dividing by zero and yields
    // an offset near zero.
    const float inverse = std::fabs(length) > 1e-7f ? 1.f / length : 1.f;
    return (dx * up - dz * right) * (size * inverse);
}

} // namespace

CPSRibbonLookAt::CPSRibbonLookAt()
{
    // A strip turns with the viewer, so either of its sides may face it.
    colorSetupChanged();
}

// Counts with the full _NbSegs rather than the reduced _LODNbSegs of the drawing: 10 trails of 8
// segments ask for 160 triangles.
uint32 CPSRibbonLookAt::getNumWantedTris() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getSize() * _NbSegs * 2 : 0;
}

void CPSRibbonLookAt::collectTextures(TPSTextureList &textures, IDriver & /*driver*/)
{
    if (_Tex)
        textures.emplace_back(_Tex);
}

// The base, colour and size tables must gain, lose and resize their elements together, so that one
// index means the same particle in each of them.
void CPSRibbonLookAt::newElement(const CPSEmitterSnapshot &emitter)
{
    CPSRibbonBase::newElement(emitter);
    newColorElement(emitter);
    newSizeElement(emitter);
}

void CPSRibbonLookAt::deleteElement(uint32 index)
{
    CPSRibbonBase::deleteElement(index);
    deleteColorElement(index);
    deleteSizeElement(index);
}

void CPSRibbonLookAt::resize(uint32 size)
{
    // displayRibbons steps through particles in 16.16 fixed point, so a particle's index has to
    // fit in 16 bits.
    kvassert(size < (1 << 16));
    CPSRibbonBase::resize(size);
    resizeColor(size);
    resizeSize(size);
}

void CPSRibbonLookAt::colorSetupChanged()
{
    _Mat.setTexture(0, _Tex);
    _Mat.setDoubleSided(true);
}

void CPSRibbonLookAt::setTexture(ITexture *texture)
{
    _Tex = texture;
    if (texture)
    {
        // The coordinates run exactly from 0 to 1, so a repeating texture would let filtering mix
        // the opposite edge into the border of the strip.
        texture->setWrapS(ITexture::Clamp);
        texture->setWrapT(ITexture::Clamp);
    }
    colorSetupChanged();
}

// Aims at 256 points per buffer: 7 segments make 8 points, hence 32 trails. A trail of more than
// 256 points still gets a buffer of its own, since a batch of zero would never finish the drawing
// loop.
uint32 CPSRibbonLookAt::getNumRibbonsInVB() const
{
    return std::max(256 / (_LODNbSegs + 1), uint32(1));
}

// Writes the two vertices for one point, using the screen direction from its previous to its next
// neighbour. When just one neighbour is in front of the near depth, the pair moves to the place
// where the line between them crosses it.
void CPSRibbonLookAt::computeLookAtPair(const CMatrix &viewMatrix, uint8 *dest, uint32 vertexSize, const CVector &right,
                                        const CVector &up, const CViewPoint &current, const CViewPoint &previous,
                                        const CViewPoint &next, float size)
{
    const bool previousInFront = previous.Proj.y > NearDepth;
    const bool nextInFront = next.Proj.y > NearDepth;
    if (previousInFront && nextInFront)
    {
        const CVector delta = next.Proj - previous.Proj;
        writePair(dest, vertexSize, current.Pos, sideOffset(delta.x, delta.z, right, up, size));
        return;
    }
    // Here either both neighbours are behind the near depth, or their depths are too close to
    // divide by. The pair collapses onto the point and the strip has no width there.
    if (previousInFront == nextInFront || std::fabs(previous.Proj.y - next.Proj.y) <= 1e-7f)
    {
        writePair(dest, vertexSize, current.Pos, CVector::Null);
        return;
    }
    // The neighbour behind the near depth is replaced by the point where the segment crosses it.
    const float t = (next.Proj.y - NearDepth) / (next.Proj.y - previous.Proj.y);
    // With a next depth of -1.99 and a previous one of 2.01, t is -2 / -4 = 0.5, and the blended
    // depth is 0.01, which is NearDepth.
    const CVector crossing = t * previous.Pos + (1 - t) * next.Pos;
    const CVector crossingProj = projectOnce(viewMatrix, crossing);
    // Both forms keep the direction from previous to next; reversing one would swap the sides of
    // the strip and twist it.
    const CVector delta = previousInFront ? crossingProj - previous.Proj : next.Proj - crossingProj;
    writePair(dest, vertexSize, crossing, sideOffset(delta.x, delta.z, right, up, size));
}

// Returns the buffers for the current _LODNbSegs, so updateLOD has to run first. The reference
// points into the static cache and is shared by the ribbons with the same point count and colour
// choice.
CPSRibbonLookAt::CVBnPB &CPSRibbonLookAt::getVBnPB()
{
    CVBCache &cache = _VBMaps[_ColorScheme ? 1 : 0];
    const uint32 perTrail = _LODNbSegs + 1;
    if (CVBnPB *found = cache.find(perTrail))
        return *found;

    const uint32 perBatch = getNumRibbonsInVB();
    CVBnPB &entry = cache.add(perTrail, 2 * perTrail * perBatch);
    entry.VB = std::make_unique<CVertexBuffer>("CPSRibbonLookAt::CVBnPB::VB");
    entry.PB = std::make_unique<CIndexBuffer>("CPSRibbonLookAt::CVBnPB::PB");
    CVertexBuffer &vb = *entry.VB;
    vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
                       (_ColorScheme ? CVertexBuffer::PrimaryColorFlag : 0));
    vb.setNumVertices(2 * perTrail * perBatch);
    vb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
    CIndexBuffer &pb = *entry.PB;
    pb.setFormat(CIndexBuffer::Indices16);
    pb.setNumIndexes(_LODNbSegs * 2 * perBatch * 3);

    CVertexBufferReadWrite vertices;
    vb.lock(vertices);
    CIndexBufferReadWrite indexes;
    pb.lock(indexes);
    uint32 vertex = 0;
    uint32 position = 0;
    for (uint32 trail = 0; trail < perBatch; ++trail)
    {
        for (uint32 k = 0; k <= _LODNbSegs; ++k, vertex += 2)
        {
            // The head of the trail gets u = 1 and the tail u = 0; with 4 segments the values are
            // 1, 0.75, 0.5, 0.25 and 0.
            const float u = 1.f - float(k) / float(_LODNbSegs);
            vertices.setTexCoord(vertex, 0, u, 0);
            vertices.setTexCoord(vertex + 1, 0, u, 1);
            if (k < _LODNbSegs)
            {
                // The two triangles join this pair to the next one; the first segment uses
                // vertices 1, 2, 0 and 1, 3, 2. The last pair of a trail starts no segment, so
                // neighbouring trails stay separate.
                indexes.setTri(position, vertex + 1, vertex + 2, vertex);
                indexes.setTri(position + 3, vertex + 1, vertex + 3, vertex + 2);
                position += 6;
            }
        }
    }
    return entry;
}

// Runs after the first updateColor of displayRibbons and may replace that colour. The system's
// colour goes through the constant stage when lighting, attenuation or a user colour other than
// white is involved.
void CPSRibbonLookAt::setupMaterialColor()
{
    const CParticleSystem &system = *_Owner->getOwner();
    if (isLit())
    {
        forceModulateConstantColor(true, system.getGlobalColorLighted());
    }
    else if (!system.getColorAttenuationScheme() && system.getUserColor() == CRGBA::White)
    {
        forceModulateConstantColor(false, CRGBA::White);
        if (_ColorScheme)
            updateColor(system.getGlobalColor());
    }
    else
    {
        forceModulateConstantColor(true, system.getGlobalColor());
    }
}

void CPSRibbonLookAt::displayRibbons(uint32 count, uint32 srcStep)
{
    if (count == 0 || !takesPoints())
        return;
    kvassert(_Owner);
    // Without a scheme the strip's own colour is the material's, which the constant stage then modulates by the
    // system's where that is in use.
    updateColor(_ColorScheme ? getSystemColor() : _Color);
    // The buffers, the batch size and the point tables below all depend on the segment count set
    // here.
    updateLOD();
    if (_LODNbSegs < 2)
        return;
    const float date = _Owner->getOwner()->getSystemDate();
    CVBnPB &entry = getVBnPB();
    CVertexBuffer &vb = *entry.VB;
    const uint32 vertexSize = vb.getVertexSize();
    // The viewer's axes are given in the located's basis and go where the samples are kept.
    CVector right = _Owner->computeViewI();
    CVector up = _Owner->computeViewK();
    if (const CMatrix *toSample = getOwnerToSampleMatrix())
    {
        right = toSample->mulVector(right);
        up = toSample->mulVector(up);
    }
    const CMatrix viewMatrix = getViewMat() * getSampleToWorldMatrix();
    IDriver &driver = beginTrailDraw(count);

    const uint32 perBatch = getNumRibbonsInVB();
    const uint32 perTrail = _LODNbSegs + 1;
    // The size must be exact, because the projection loop walks the whole table and not just the
    // first perTrail entries.
    ViewPoints.resize(perTrail);
    if (Sizes.size() < perBatch)
        Sizes.resize(perBatch);
    setupMaterialColor();
    takeDriverColorOrder(driver, vb);

    uint32 done = 0;
    uint32 particle = 0;
    while (done != count)
    {
        const uint32 batch = std::min(perBatch, count - done);
        vb.setNumVertices(2 * perTrail * batch);
        {
            CVertexBufferReadWrite access;
            vb.lock(access);
            auto sizes = PSScheme::makeBatch<float>(_SizeScheme.get(), _ParticleSize, _Owner, done, Sizes.data(), batch,
                                                    srcStep);
            // Each colour is repeated over the 2 * perTrail vertices of its trail.
            if (_ColorScheme)
                _ColorScheme->makeN(_Owner, done, access.getColorPointer(0), vertexSize, batch, 2 * perTrail, srcStep);
            auto *dest = reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0));
            // The particle counter is 16.16 fixed point and runs on across batches. A step of
            // 0x18000 draws particles 0, 1, 3, 4 and so on.
            for (uint32 trail = 0; trail < batch; ++trail, particle += srcStep, ++sizes)
            {
                CVector *points = &ViewPoints[0].Pos;
                // The stride makes the samples land in the Pos fields of ViewPoints, leaving room
                // for Proj between them.
                computeTrailPoints(particle >> 16, date, points, sizeof(CViewPoint));
                for (CViewPoint &point : ViewPoints)
                    project(viewMatrix, point);
                const float size = *sizes;
                for (uint32 k = 0; k <= _LODNbSegs; ++k, dest += 2 * vertexSize)
                {
                    // At both ends the point stands in for its missing neighbour, so the end pairs
                    // follow the direction of their single segment.
                    const CViewPoint &previous = ViewPoints[k == 0 ? 0 : k - 1];
                    const CViewPoint &next = ViewPoints[std::min(k + 1, _LODNbSegs)];
                    computeLookAtPair(viewMatrix, dest, vertexSize, right, up, ViewPoints[k], previous, next, size);
                }
            }
        }
        driver.activeVertexBuffer(vb);
        driver.setIndexBuffer(*entry.PB);
        driver.drawIndexedTriangles(_Mat, 0, _LODNbSegs * 2 * batch);
        done += batch;
    }
}

// Streams before version 4 hold the plain particle data first and the trail's duration and segment
// count only after the material, so the order of these reads is fixed by the format.
void CPSRibbonLookAt::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(4);
    if (version >= 4)
        CPSRibbonBase::serial(stream);
    else
        CPSParticle::serial(stream);
    serialColorScheme(stream);
    serialSizeScheme(stream);
    CPSMaterial::serial(stream);
    if (version <= 3)
    {
        stream.serial(_SegDuration, _NbSegs);
        stream.checkData(_NbSegs >= 1 && _NbSegs <= MaxNbSegs, "a trail has no segment or too many");
        uint32 ignored = 0;
        stream.serial(ignored);
    }
    if (version >= 3)
    {
        bool parametric = _Parametric;
        stream.serial(parametric);
        // The located's motion decides: a trail of a sampled located keeps its rings whatever was stored.
    }
    // The pointer is read into a local so that setTexture can apply the clamping and update the
    // material.
    CCountedPtr<ITexture> texture = _Tex;
    stream.serialPolymorphicPtr(texture);
    if (!stream.isReading())
        return;
    setTexture(texture);
    if (version <= 3)
        claimRings(stream);
    setTailNbSeg(_NbSegs);
}

} // namespace KV3D
