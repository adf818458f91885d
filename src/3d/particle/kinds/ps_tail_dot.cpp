/*
 * Draws the trail behind each particle as a strip of separate line segments. Each draw picks the
 * segment count for the current detail, fetches a vertex and index buffer prepared for that count
 * and colour mode, brings the material up to date, then fills and draws the trails batch by batch.
 * The buffers are static and so shared by every instance, while the material is kept per instance
 * and rebuilt only when TouchFlag is set. Reading a stream raises that flag too, so the first draw
 * afterwards sets the stages up again.
 */
#include "wyx/3d/particle/kinds/ps_tail_dot.h"

#include "ps_trail_material.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

CPSTailDot::CVBCache CPSTailDot::_VBMaps[4];

namespace
{

// The texture is created on the first call, and the static counted pointer keeps it alive, so
// callers may hold the raw pointer. Clamping matters at coordinate 0, the tail: with wrapping and
// linear filtering, the white texel at the other edge would bleed in.
ITexture *getTailDotGradient()
{
    static const CCountedPtr<ITexture> gradient = []
    {
        CTextureMem *texture = newTrailGradientTexture();
        texture->setWrapS(ITexture::Clamp);
        return texture;
    }();
    return gradient;
}

} // namespace

CPSTailDot::CPSTailDot()
{
    setInterpolationMode(Linear);
    setSegDuration(0.06f);
}

// Counts one primitive per segment at full detail, not at the reduced count used for drawing: 100
// particles with 8 segments give 800.
uint32 CPSTailDot::getNumWantedTris() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getSize() * _NbSegs : 0;
}

void CPSTailDot::newElement(const CPSEmitterSnapshot &emitter)
{
    CPSRibbonBase::newElement(emitter);
    newColorElement(emitter);
}

void CPSTailDot::deleteElement(uint32 index)
{
    CPSRibbonBase::deleteElement(index);
    deleteColorElement(index);
}

void CPSTailDot::resize(uint32 size)
{
    // displayRibbons keeps the particle index in the upper 16 bits of a uint32, so larger indices
    // could not be represented.
    kvassert(size < (1 << 16));
    CPSRibbonBase::resize(size);
    resizeColor(size);
}

void CPSTailDot::enableColorFading(bool enabled)
{
    // Fading changes the stages and not just a colour, so TouchFlag is raised for the next
    // updateMaterial.
    _Flags = uint8((_Flags & ~ColorFadingFlag) | (enabled ? ColorFadingFlag : 0) | TouchFlag);
}

uint32 CPSTailDot::getNumRibbonsInVB() const
{
    // Aims at about 256 vertices a batch: 7 segments make 8 vertices a trail, hence 32 trails.
    // Above 255 segments the division gives 0, and the minimum of 1 keeps the drawing loop
    // advancing.
    return std::max(256 / (_LODNbSegs + 1), uint32(1));
}

void CPSTailDot::refreshFlags()
{
    const uint8 wanted = uint8(getColorStateBits() * GlobalColorFlag);
    constexpr uint8 Mask = GlobalColorFlag | LightedFlag | ForceLightingFlag;
    // TouchFlag is raised only on a real change, so an unchanged state does not cost a new stage
    // set-up at each draw.
    if ((_Flags & Mask) != wanted)
        _Flags = uint8((_Flags & ~Mask) | wanted | TouchFlag);
}

void CPSTailDot::updateMaterial()
{
    if (!(_Flags & TouchFlag))
        return;
    setupUntexturedTrailStages(*this, _ColorScheme != nullptr, mustModulateSchemeColors(), isColorFadingEnabled(),
                               getTailDotGradient());
    _Flags &= uint8(~TouchFlag);
}

void CPSTailDot::setupColor()
{
    // With a scheme the vertices carry the particle colours, so the system colour goes into the
    // constant. Without one, fading puts greys in the vertices and the constant supplies the hue;
    // with neither, the material's own colour is enough.
    if (_ColorScheme)
    {
        _Mat.texConstantColor(0, getSystemColor());
        return;
    }
    const CRGBA color = getConstantColor(_Color);
    if (isColorFadingEnabled())
        _Mat.texConstantColor(0, color);
    else
        updateColor(color);
}

CPSTailDot::CVBnPB &CPSTailDot::getVBnPB()
{
    const bool fading = isColorFadingEnabled();
    // One cache per vertex layout: 0 plain, 1 fading, 2 scheme, 3 scheme with fading. Within a
    // cache, entries are told apart by vertices per trail.
    CVBCache &cache = _VBMaps[(_ColorScheme ? 2 : 0) + (fading ? 1 : 0)];
    const uint32 perTrail = _LODNbSegs + 1;
    if (CVBnPB *found = cache.find(perTrail))
        return *found;

    const uint32 perBatch = getNumRibbonsInVB();
    CVBnPB &entry = cache.add(perTrail, perTrail * perBatch);
    entry.VB = std::make_unique<CVertexBuffer>("CPSTailDot");
    entry.PB = std::make_unique<CIndexBuffer>("CPSTailDot");
    CVertexBuffer &vb = *entry.VB;
    vb.setPreferredMemory(CVertexBuffer::AGPVolatile, true);
    vb.setVertexFormat(CVertexBuffer::PositionFlag | (_ColorScheme || fading ? CVertexBuffer::PrimaryColorFlag : 0) |
                       (_ColorScheme && fading ? CVertexBuffer::TexCoord0Flag : 0));
    vb.setNumVertices(perTrail * perBatch);
    CIndexBuffer &pb = *entry.PB;
    pb.setFormat(CIndexBuffer::Indices16);
    pb.setNumIndexes(2 * _LODNbSegs * perBatch);

    CVertexBufferReadWrite vertices;
    vb.lock(vertices);
    CIndexBufferReadWrite indexes;
    pb.lock(indexes);
    uint32 vertex = 0;
    uint32 position = 0;
    for (uint32 trail = 0; trail < perBatch; ++trail)
    {
        for (uint32 k = 0; k <= _LODNbSegs; ++k, ++vertex)
        {
            // Fading data depends only on the place along the trail, so it is written once here
            // and draws leave it alone. With 4 segments the texture coordinates are 0.5, 0.375,
            // 0.25, 0.125 and 0.
            const float x = float(k) / float(_LODNbSegs);
            if (_ColorScheme && fading)
                vertices.setTexCoord(vertex, 0, 0.5f - 0.5f * x, 0);
            else if (fading)
                vertices.setColor(vertex, trailFadingGrey(x));
            if (k < _LODNbSegs)
            {
                indexes.setLine(position, vertex, vertex + 1);
                position += 2;
            }
        }
    }
    return entry;
}

void CPSTailDot::displayRibbons(uint32 count, uint32 srcStep)
{
    if (count == 0 || !takesPoints())
        return;
    kvassert(_Owner);
    updateColor(getSystemColor());
    // The detail must be settled before getVBnPB and getNumRibbonsInVB, as both derive their sizes
    // from _LODNbSegs. A change between them would make batches disagree with the buffer.
    updateLOD();
    if (_LODNbSegs < 2)
        return;
    const float date = _Owner->getOwner()->getSystemDate();
    CVBnPB &entry = getVBnPB();
    CVertexBuffer &vb = *entry.VB;
    const uint32 vertexSize = vb.getVertexSize();
    IDriver &driver = beginTrailDraw(count);
    const uint32 perBatch = getNumRibbonsInVB();
    // This may raise TouchFlag, which updateMaterial consumes, so the order matters: swapped, a
    // change of colour state would reach the stages one draw late.
    refreshFlags();
    updateMaterial();
    setupColor();
    takeDriverColorOrder(driver, vb);

    const uint32 perTrail = _LODNbSegs + 1;
    uint32 done = 0;
    uint32 particle = 0;
    while (done != count)
    {
        const uint32 batch = std::min(perBatch, count - done);
        // The buffer is shared and may have been left short by an earlier final batch, so its size
        // is set each time. With 70 trails and 32 a batch, the sizes are 32, 32 and 6.
        vb.setNumVertices(perTrail * batch);
        {
            // The inner block ends the accessor's life before the buffer is handed to the driver.
            CVertexBufferReadWrite access;
            vb.lock(access);
            if (_ColorScheme)
                _ColorScheme->makeN(_Owner, done, access.getColorPointer(0), vertexSize, batch, perTrail, srcStep);
            auto *dest = reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0));
            // `particle` is 16.16 fixed point and runs on across batches: a step of 65536 visits
            // each particle, 131072 every second one.
            for (uint32 trail = 0; trail < batch; ++trail, particle += srcStep, dest += size_t{perTrail} * vertexSize)
            {
                auto *points = reinterpret_cast<CVector *>(dest);
                computeTrailPoints(particle >> 16, date, points, vertexSize);
            }
        }
        driver.setIndexBuffer(*entry.PB);
        driver.activeVertexBuffer(vb);
        driver.drawIndexedLines(_Mat, 0, _LODNbSegs * batch);
        done += batch;
    }
}

void CPSTailDot::serialVersion1(IStream &stream)
{
    kvassertAs(stream.isReading(), "f.isReading()");
    readOldParticleHeader(stream);
    serialColorScheme(stream);
    uint32 oldCount = 0;
    stream.serial(oldCount);
    bool fading = false;
    bool ignored = false;
    stream.serial(fading, ignored);
    stream.checkData(oldCount / 2 <= MaxNbSegs, "a trail has too many segments");
    // The old count is halved to give segments, with a floor of 2, the fewest that displayRibbons
    // draws: 9 becomes 4, and 1 becomes 2.
    setOldSegmentCount(std::max(oldCount / 2, uint32(2)));
    setInterpolationMode(Linear);
    CPSMaterial::serial(stream);
    // Its rings are sized from the owner at once.
    stream.checkData(_Owner != nullptr, "an old trail has no owner");
    enableColorFading(fading);
    claimRings(stream);
    rebuildRings();
}

void CPSTailDot::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    if (version == 1)
    {
        serialVersion1(stream);
        _Flags |= TouchFlag;
        return;
    }
    CPSRibbonBase::serial(stream);
    serialColorScheme(stream);
    CPSMaterial::serial(stream);
    bool fading = isColorFadingEnabled();
    stream.serial(fading);
    if (version >= 3)
    {
        uint32 nbSegs = _NbSegs;
        stream.serial(nbSegs);
    }
    if (!stream.isReading())
        return;
    // Replacing the whole byte also drops the colour state bits held before reading; refreshFlags
    // derives them again at the next draw.
    _Flags = uint8(fading ? ColorFadingFlag : 0);
    setTailNbSeg(_NbSegs);
    _Flags |= TouchFlag;
}

} // namespace KV3D
