/*
 * Draws each particle as a flat ring of quads lying in the particle's own plane. draw prepares the
 * material and hands the positions to drawShockWave, which fills and draws the rings batch by
 * batch. getVBnPB supplies static buffers that are shared by waves with the same segment count.
 * Positions are rewritten for every batch, colours and grouped texture coordinates only when a
 * scheme or texture group is set, and indexes never after their creation. The vertex order, outer
 * before inner on every spoke, is assumed alike by the indexes, the texture coordinates and the
 * positions.
 */
#include "wyx/3d/particle/kinds/ps_shock_wave.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_angle_index.h"
#include "wyx/3d/particle/kinds/ps_step_iterator.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace KV3D
{

CPSShockWave::TVBMap CPSShockWave::_VBMap;
CPSShockWave::TVBMap CPSShockWave::_AnimTexVBMap;
CPSShockWave::TVBMap CPSShockWave::_ColoredVBMap;
CPSShockWave::TVBMap CPSShockWave::_ColoredAnimTexVBMap;
CPSShockWave::TPBMap CPSShockWave::_PBMap;

namespace
{

/// Rings in one draw call at most.
constexpr uint32 MaxRingsPerBatch = 128;

// Aims at 1024 vertices per buffer. With 3 segments a ring takes 8 vertices and 128 rings fit;
// with 64 it takes 130 and 7 rings fit. At least one ring is always allowed, so that drawing makes
// progress.
uint32 getRingsPerBuffer(uint32 nbSeg)
{
    return std::max(1024 / (2 * nbSeg + 2), uint32(1));
}

/// Bases of the rings of one batch. Drawing is single-threaded.
std::array<CPlaneBasis, MaxRingsPerBatch> BasisTable;

} // namespace

CPSShockWave::CPSShockWave(uint32 nbSeg, float ringWidth, ITexture *texture) : _RingWidth(ringWidth)
{
    setNbSegs(nbSeg);
    setTexture(texture);
    enableZTest(true);
    init();
}

void CPSShockWave::setNbSegs(uint32 nbSeg)
{
    kvassert(nbSeg > 2 && nbSeg <= 64);
    // Where the assertion does not stop the program, a value out of range is brought to the
    // nearest limit.
    _NbSeg = std::clamp(nbSeg, MinSegs, MaxSegs);
    if (_Owner)
        resize(_Owner->getMaxSize());
}

void CPSShockWave::setRingWidth(float width)
{
    _RingWidth = width;
    if (_Owner)
        resize(_Owner->getMaxSize());
}

void CPSShockWave::setUFactor(float factor)
{
    _UFactor = factor;
    // Unbound rings are sized when they are bound.
    if (_Owner)
        resize(_Owner->getMaxSize());
}

void CPSShockWave::init()
{
    _Mat.setLighting(false);
    _Mat.setDoubleSided(true);
    colorSetupChanged();
    textureSetupChanged();
}

void CPSShockWave::colorSetupChanged()
{
    if (_Owner)
        resize(_Owner->getMaxSize());
}

// A texture group takes precedence over a single texture, as it also does in collectTextures.
void CPSShockWave::textureSetupChanged()
{
    _Mat.setTexture(0, _TexGroup ? static_cast<ITexture *>(_TexGroup.get()) : _Tex.get());
}

uint32 CPSShockWave::getNumWantedTris() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getSize() * _NbSeg * 2 : 0;
}

void CPSShockWave::collectTextures(TPSTextureList &textures, IDriver & /*driver*/)
{
    if (_TexGroup)
        textures.emplace_back(_TexGroup.get());
    else if (_Tex)
        textures.emplace_back(_Tex);
}

// The five tables must grow, shrink and resize together, here and in deleteElement and resize, so
// that one index addresses the same particle in each.
void CPSShockWave::newElement(const CPSEmitterSnapshot &emitter)
{
    newColorElement(emitter);
    newTextureIndexElement(emitter);
    newSizeElement(emitter);
    newAngle2DElement(emitter);
    newPlaneBasisElement(emitter);
}

void CPSShockWave::deleteElement(uint32 index)
{
    deleteColorElement(index);
    deleteTextureIndexElement(index);
    deleteSizeElement(index);
    deleteAngle2DElement(index);
    deletePlaneBasisElement(index);
}

void CPSShockWave::resize(uint32 size)
{
    kvassertAs(size < (1 << 16), "aSize < (1 << 16)");
    resizeColor(size);
    resizeTextureIndex(size);
    resizeSize(size);
    resizeAngle2D(size);
    resizePlaneBasis(size);
}

void CPSShockWave::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    CPSParticle::serial(stream);
    serialColorScheme(stream);
    serialSizeScheme(stream);
    serialTextureScheme(stream);
    serialPlaneBasisScheme(stream);
    serialAngle2DScheme(stream);
    CPSMaterial::serial(stream);
    stream.serial(_NbSeg, _RingWidth);
    // Older streams lack the factor, so _UFactor keeps the value it already has.
    if (version >= 2)
        stream.serial(_UFactor);
    // The count is read straight into _NbSeg, without the clamping of setNbSegs, so it is checked
    // before anything is built from it.
    stream.checkData(_NbSeg >= MinSegs && _NbSeg <= MaxSegs, "a shock wave has too few or too many segments");
    // Runs last because it sets material state and the texture from the values just loaded.
    init();
}

// Finds or creates the buffers for the current segment count. The returned pointers stay owned by
// the static maps, so the caller must not delete them.
void CPSShockWave::getVBnPB(CVertexBuffer *&vb, CIndexBuffer *&pb)
{
    // A colour scheme adds 2 and a texture group adds 1, so the array must keep this order: a wave
    // with both gets 3, the coloured map for animated textures.
    const uint32 choice = (_ColorScheme ? 2 : 0) + (_TexGroup ? 1 : 0);
    TVBMap &map = *std::array{&_VBMap, &_AnimTexVBMap, &_ColoredVBMap, &_ColoredAnimTexVBMap}[choice];
    const uint32 nbSeg = _NbSeg;
    const uint32 perBatch = getRingsPerBuffer(nbSeg);
    auto found = map.find(nbSeg);
    if (found == map.end())
    {
        auto buffer = std::make_unique<CVertexBuffer>("CPSShockWave");
        buffer->setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
                                (_ColorScheme ? CVertexBuffer::PrimaryColorFlag : 0));
        // A ring has one spoke more than it has segments. The last spoke lies where the first does
        // but needs its own texture coordinate.
        buffer->setNumVertices(2 * (nbSeg + 1) * perBatch);
        buffer->setPreferredMemory(CVertexBuffer::AGPVolatile, true);
        {
            CVertexBufferReadWrite access;
            buffer->lock(access);
            for (uint32 ring = 0; ring < perBatch; ++ring)
            {
                for (uint32 spoke = 0; spoke <= nbSeg; ++spoke)
                {
                    const uint32 base = ((nbSeg + 1) * ring + spoke) * 2;
                    // The u coordinate grows by 1 per segment, so a repeating texture appears once
                    // on each; v goes from 0 on the outer edge to 1 on the inner one.
                    access.setTexCoord(base, 0, float(spoke), 0);
                    access.setTexCoord(base + 1, 0, float(spoke), 1);
                }
            }
        }
        found = map.emplace(nbSeg, std::move(buffer)).first;

        // The indexes depend only on the segment count, so the four vertex maps share one index
        // buffer. It is made along with the first vertex buffer for that count, which is why the
        // lookup at the end can expect to find it.
        if (!_PBMap.count(nbSeg))
        {
            auto indexes = std::make_unique<CIndexBuffer>("CPSShockWave");
            indexes->setFormat(CIndexBuffer::Indices16);
            indexes->setNumIndexes(perBatch * 6 * nbSeg);
            CIndexBufferReadWrite access;
            indexes->lock(access);
            uint32 position = 0;
            for (uint32 ring = 0; ring < perBatch; ++ring)
            {
                for (uint32 segment = 0; segment < nbSeg; ++segment, position += 6)
                {
                    const uint32 base = ((nbSeg + 1) * ring + segment) * 2;
                    // Each segment joins its spoke to the next one with two triangles; the first
                    // segment uses vertices 1, 3, 2 and 1, 2, 0.
                    access.setTri(position, base + 1, base + 3, base + 2);
                    access.setTri(position + 3, base + 1, base + 2, base);
                }
            }
            _PBMap.emplace(nbSeg, std::move(indexes));
        }
    }
    auto indexes = _PBMap.find(nbSeg);
    kvassertAs(indexes != _PBMap.end(), "pbIt != _PBMap.end()");
    vb = found->second.get();
    pb = indexes->second.get();
}

// Fills in what varies per ring besides the positions. The count must not exceed MaxRingsPerBatch,
// the size of the local index table.
void CPSShockWave::updateVbColNUVForRender(uint32 startIndex, uint32 count, uint32 srcStep, CVertexBuffer &vb,
                                           IDriver & /*driver*/)
{
    kvassert(_Owner);
    if (!_Owner || count == 0)
        return;
    CVertexBufferReadWrite access;
    vb.lock(access);
    const uint32 stride = vb.getVertexSize();
    const uint32 verticesPerRing = 2 * _NbSeg + 2;
    // One colour is made for each ring and repeated over all of its vertices.
    if (_ColorScheme)
        _ColorScheme->makeN(_Owner, startIndex, access.getColorPointer(0), stride, count, verticesPerRing, srcStep);
    if (!_TexGroup)
        return;
    std::array<sint32, MaxRingsPerBatch> indexTable;
    auto indexes = PSScheme::makeBatch<sint32>(_TextureIndexScheme.get(), _TextureIndex, _Owner, startIndex,
                                               indexTable.data(), count, srcStep);
    for (uint32 ring = 0; ring < count; ++ring, ++indexes)
    {
        // Corner 0 gives the start of the outer edge and corner 3 that of the inner edge. With a
        // corner u of 0.5 and a factor of 0.25, the spokes get 0.5, 0.75, 1 and so on.
        const CTextureGrouped::TFourUV &corners = _TexGroup->getTexCoords(*indexes);
        for (uint32 spoke = 0; spoke <= _NbSeg; ++spoke)
        {
            const uint32 vertex = ring * verticesPerRing + 2 * spoke;
            access.setTexCoord(vertex, 0, corners[0].u + _UFactor * float(spoke), corners[0].v);
            access.setTexCoord(vertex + 1, 0, corners[3].u + float(spoke) * _UFactor, corners[3].v);
        }
    }
}

void CPSShockWave::setupMaterial()
{
    // Scheme colours are already in the vertices, so the system's colour has to be multiplied in
    // by the constant stage. Otherwise that stage is switched off and the colour is set on the
    // material itself.
    if (_ColorScheme && mustModulateSchemeColors())
    {
        forceModulateConstantColor(true, getSystemColor());
    }
    else
    {
        forceModulateConstantColor(false, CRGBA::White);
        const CRGBA color = getConstantColor(_Color);
        updateColor(color);
    }
    if (_UFactor == 1.f)
    {
        _Mat.enableUserTexMat(0, false);
        return;
    }
    _Mat.enableUserTexMat(0, true);
    CMatrix stretch;
    // Stretches u alone. With a factor of 2 and 8 segments, the u values of 0 to 8 stored by
    // getVBnPB become 0 to 16.
    stretch.setRot(CVector(_UFactor, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1));
    _Mat.setUserTexMat(0, stretch);
}

void CPSShockWave::draw(bool /*opaque*/)
{
    uint32 step = 0;
    uint32 count = 0;
    if (!computeDrawnParticles(step, count))
        return;
    setupMaterial();
    // The positions come as an iterator whose type depends on the step, which is why drawShockWave
    // is a template.
    visitParticleTable(_Owner->getPos().data(), step,
                       [&](auto positions) { CPSShockWaveHelper::drawShockWave(positions, *this, count, step); });
}

template <class TPosIt>
void CPSShockWaveHelper::drawShockWave(TPosIt position, CPSShockWave &s, uint32 size, uint32 srcStep)
{
    kvassert(s._Owner);
    CPSLocated &owner = *s._Owner;
    CVertexBuffer *buffer = nullptr;
    CIndexBuffer *indexes = nullptr;
    s.getVBnPB(buffer, indexes);
    const uint32 stride = buffer->getVertexSize();
    IDriver &driver = *s.getDriver();
    s.takeDriverColorOrder(driver, *buffer);
    owner.addDrawnParticleCount(size);
    s.setupDriverModelMatrix();

    const uint32 nbSeg = s._NbSeg;
    const uint32 batch = std::min(getRingsPerBuffer(nbSeg), MaxRingsPerBatch);
    // A full turn is 256 angle units, so 8 segments are 32 units apart and the last spoke closes
    // the ring on the first.
    const float angleStep = 256.f / float(nbSeg);
    std::array<float, MaxRingsPerBatch> sizeTable;
    std::array<float, MaxRingsPerBatch> angleTable;

    uint32 leftToDo = size;
    while (leftToDo != 0)
    {
        const uint32 toProcess = std::min(batch, leftToDo);
        // The schemes are evaluated afresh for each batch from this start, while the position
        // iterator simply runs on from one batch to the next.
        const uint32 start = size - leftToDo;
        buffer->setNumVertices(2 * (nbSeg + 1) * toProcess);
        CVertexBufferReadWrite access;
        buffer->lock(access);
        auto sizes = PSScheme::makeBatch<float>(s._SizeScheme.get(), s._ParticleSize, &owner, start, sizeTable.data(),
                                                toProcess, srcStep);
        auto bases = PSScheme::makeBatch<CPlaneBasis>(s._PlaneBasisScheme.get(), s._PlaneBasis, &owner, start,
                                                      BasisTable.data(), toProcess, srcStep);
        auto angles = PSScheme::makeBatch<float>(s._Angle2DScheme.get(), s._Angle2D, &owner, start, angleTable.data(),
                                                 toProcess, srcStep);
        s.updateVbColNUVForRender(start, toProcess, srcStep, *buffer, driver);

        auto *vertex = reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0));
        for (uint32 ring = 0; ring < toProcess; ++ring, ++position, ++sizes, ++bases, ++angles)
        {
            const CVector &p = *position;
            const float outerRadius = *sizes;
            // The inner edge is the outer one scaled towards the center: radius 10 and width 2
            // give 0.8, an inner radius of 8. A radius close to zero would make the division fail,
            // so the ratio is 0 and the ring shrinks to its center.
            const float ratio = std::fabs(outerRadius) > 0.00001f ? (outerRadius - s._RingWidth) / outerRadius : 0.f;
            float angle = *angles;
            for (uint32 spoke = 0; spoke <= nbSeg; ++spoke, angle += angleStep)
            {
                // The angle stays a float and is cut to a table index only here, so rounding does
                // not add up around the ring when 256 is not a multiple of the segment count.
                const sint32 index = sint32(truncatedAngleIndex(angle));
                const CVector direction = CPSUtil::getCos(index) * bases->X + CPSUtil::getSin(index) * bases->Y;
                const CVector outer = outerRadius * direction;
                *reinterpret_cast<CVector *>(vertex) = p + outer;
                vertex += stride;
                *reinterpret_cast<CVector *>(vertex) = p + ratio * outer;
                vertex += stride;
            }
        }
        // The accessor would otherwise live until the end of the loop body, and the buffer must be
        // unlocked before the driver draws from it.
        access.unlock();
        driver.setIndexBuffer(*indexes);
        driver.activeVertexBuffer(*buffer);
        // Only the triangles of the rings filled in this batch are drawn, which matters for a last
        // batch smaller than the buffer.
        driver.drawIndexedTriangles(s._Mat, 0, toProcess * 2 * nbSeg);
        leftToDo -= toProcess;
    }
}

} // namespace KV3D
