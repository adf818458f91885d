/*
 * Draws each particle as a flickering fan of triangles: a centre vertex and a rim whose radii
 * wobble with the particle's age. A draw picks the particles, sets the material up, then fills and
 * submits one batch after another through buffers shared by fan lights with the same blade count.
 * The vertex layout set when a buffer is created and the order in which the draw loop emits
 * positions must agree. The blade count and the smoothing together decide how much of a phase row
 * is read, so setters and loading hold them to one common rule.
 */
#include "wyx/3d/particle/kinds/ps_fan_light.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_angle_index.h"
#include "wyx/3d/particle/kinds/ps_step_iterator.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KV3D
{

CPSFanLight::TVBMap CPSFanLight::_VBMap;
CPSFanLight::TVBMap CPSFanLight::_TexVBMap;
CPSFanLight::TVBMap CPSFanLight::_ColoredVBMap;
CPSFanLight::TVBMap CPSFanLight::_ColoredTexVBMap;
CPSFanLight::TIBMap CPSFanLight::_IBMap;

namespace
{

/// Fan lights in one buffer, and so in one draw call.
constexpr uint32 MaxFanLightsPerBatch = 128;

// A fan takes its blades plus two vertices: the centre, and a rim point that is repeated to close
// the circle. With 6 blades that is 8 vertices, so 64 fans share a buffer. A fan of more than 510
// blades would make the division 0, so at least one fan is kept.
uint32 getFansPerBuffer(uint32 nbFans)
{
    return std::max(512 / (nbFans + 2), uint32(1));
}

} // namespace

CPSFanLight::CPSFanLight(uint32 nbFans)
{
    kvassert(nbFans >= 3);
    setNbFans(nbFans);
    enableZTest(true);
    init();
}

// The draw loop reads one phase for each blade that is not smoothed, so blades minus smoothing
// must fit in a row. The smoothing also selects the row, hence its limit of PhaseRows, and must
// leave at least one blade to start from. The comparison with nbFans comes before the subtraction
// because the values are unsigned.
bool CPSFanLight::isValidShape(uint32 nbFans, uint32 smoothing)
{
    return nbFans >= MinFans && smoothing < PhaseRows && smoothing < nbFans && nbFans - smoothing <= PhaseRowSize;
}

void CPSFanLight::setNbFans(uint32 nbFans)
{
    kvassert(isValidShape(nbFans, _PhaseSmoothing));
    // The bounds restate isValidShape for the current smoothing. With a smoothing of 4 at least 5
    // blades are needed, and at most PhaseRowSize + 4.
    _NbFans = std::clamp(nbFans, std::max(MinFans, _PhaseSmoothing + 1), _PhaseSmoothing + PhaseRowSize);
    if (_Owner)
        resize(_Owner->getMaxSize());
}

// Holds the smoothing to the current blade count, as setNbFans does the other way round, so order
// matters when both change. With 4 blades a smoothing of 5 is cut to 3 at most, unless the blades
// are raised first.
void CPSFanLight::setPhaseSmoothing(uint32 smoothing)
{
    kvassert(isValidShape(_NbFans, smoothing));
    // More blades than a row has entries need some smoothing to cover the excess; the test keeps
    // the unsigned subtraction from wrapping.
    const uint32 lowest = _NbFans > PhaseRowSize ? _NbFans - PhaseRowSize : 0;
    _PhaseSmoothing = std::clamp(smoothing, lowest, std::min(PhaseRows - 1, _NbFans - 1));
}

void CPSFanLight::init()
{
    _Mat.setLighting(false);
    _Mat.setDoubleSided(true);
    updateColor(CRGBA::White);
    colorSetupChanged();
}

uint32 CPSFanLight::getNumWantedTris() const
{
    kvassert(_Owner);
    // One triangle per blade, for all particles of the owner: 10 lights of 8 blades want 80.
    return _Owner ? _Owner->getSize() * _NbFans : 0;
}

void CPSFanLight::collectTextures(TPSTextureList &textures, IDriver & /*driver*/)
{
    if (_Tex)
        textures.emplace_back(_Tex);
}

void CPSFanLight::newElement(const CPSEmitterSnapshot &emitter)
{
    newColorElement(emitter);
    newSizeElement(emitter);
    newAngle2DElement(emitter);
}

void CPSFanLight::deleteElement(uint32 index)
{
    deleteColorElement(index);
    deleteSizeElement(index);
    deleteAngle2DElement(index);
}

void CPSFanLight::resize(uint32 size)
{
    kvassert(size < (1 << 16));
    resizeColor(size);
    resizeAngle2D(size);
    resizeSize(size);
}

// The order of the fields is the record's format. Records before version 2 have no smoothing,
// fluctuation or texture, so those members keep the values they had.
void CPSFanLight::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(3);
    CPSParticle::serial(stream);
    serialColorScheme(stream);
    serialSizeScheme(stream);
    serialAngle2DScheme(stream);
    stream.serial(_NbFans);
    CPSMaterial::serial(stream);
    if (version >= 2)
    {
        stream.serial(_PhaseSmoothing, _FluctuationFactor);
        stream.serialPolymorphicPtr(_Tex);
    }
    // Older records flicker at the default speed.
    if (version >= 3)
        stream.serial(_FlickerSpeed256);
    if (stream.isReading())
    {
        // Reading writes the members directly, past the clamps of the setters, so the pair is
        // checked here before a draw can index the phase table with it.
        stream.checkData(isValidShape(_NbFans, _PhaseSmoothing), "a fan light's blades do not fit its phase table");
        init();
    }
}

// Finds or creates the buffers for the current blade count. The maps are static, so fan lights of
// equal shape share a buffer and the caller must rewrite the positions for each batch.
void CPSFanLight::getVBnIB(CVertexBuffer *&vb, CIndexBuffer *&ib)
{
    static const char *const mapNames[] = {"_VBMap", "_TexVBMap", "_ColoredVBMap", "_ColoredTexVBMap"};
    // Colour scheme and texture change what a vertex holds, so each combination has its own map: a
    // scheme with a texture gives 2 + 1 = 3, the last one.
    const uint32 choice = (_ColorScheme ? 2 : 0) + (_Tex ? 1 : 0);
    TVBMap &map = *std::array{&_VBMap, &_TexVBMap, &_ColoredVBMap, &_ColoredTexVBMap}[choice];
    const uint32 nbFans = _NbFans;
    const uint32 perBatch = getFansPerBuffer(nbFans);

    auto found = map.find(nbFans);
    if (found == map.end())
    {
        auto buffer = std::make_unique<CVertexBuffer>("CPSFanLight");
        buffer->setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::PrimaryColorFlag |
                                (_Tex ? CVertexBuffer::TexCoord0Flag : 0));
        buffer->setPreferredMemory(CVertexBuffer::AGPVolatile, true);
        buffer->setNumVertices((nbFans + 2) * perBatch);
        {
            CVertexBufferReadWrite access;
            buffer->lock(access);
            for (uint32 fan = 0; fan < perBatch; ++fan)
            {
                const uint32 base = fan * (nbFans + 2);
                // Without a scheme the centre stays white for good and the material's constant
                // colour tints it. With one, the draw loop writes the centre colours for each
                // batch.
                if (!_ColorScheme)
                    access.setColor(base, CRGBA::White);
                // The black rim makes the light fade outwards; under additive blending black adds
                // nothing.
                for (uint32 rim = 1; rim <= nbFans + 1; ++rim)
                    access.setColor(base + rim, CRGBA::Black);
                if (_Tex)
                {
                    access.setTexCoord(base, 0, 0, 0);
                    // The rim has one point more than there are blades. Its last point lies on the
                    // first but has u = 1 instead of 0, so the texture goes round once without
                    // running backwards in the last blade.
                    for (uint32 rim = 1; rim <= nbFans + 1; ++rim)
                        access.setTexCoord(base + rim, 0, float(rim - 1) / float(nbFans), 1);
                }
            }
        }
        found = map.emplace(nbFans, std::move(buffer)).first;

        // Indexes depend on the blade count alone, so the four vertex maps share one index buffer
        // per count.
        if (!_IBMap.count(nbFans))
        {
            auto indexes = std::make_unique<CIndexBuffer>();
            indexes->setFormat(CIndexBuffer::Indices16);
            indexes->setNumIndexes(perBatch * nbFans * 3);
            CIndexBufferReadWrite access;
            indexes->lock(access);
            for (uint32 fan = 0; fan < perBatch; ++fan)
            {
                const uint32 base = fan * (nbFans + 2);
                // Each blade joins the centre to two neighbouring rim points. In the second fan of
                // 6 blades the base is 8, and blade 0 is the triangle 8, 9, 10.
                for (uint32 blade = 0; blade < nbFans; ++blade)
                    access.setTri(3 * (fan * nbFans + blade), base, base + blade + 1, base + blade + 2);
            }
            _IBMap.emplace(nbFans, std::move(indexes));
        }
    }
    const auto indexes = _IBMap.find(nbFans);
    kvassertAs(indexes != _IBMap.end(), "pbIt != _IBMap.end()");
    if (indexes->second->getName().empty())
        indexes->second->setName(mapNames[choice]);
    vb = found->second.get();
    ib = indexes->second.get();
}

// Multiplies vertex colour, constant colour and, if there is one, the texture. The textured case
// needs two stages, as a stage multiplies just two sources.
void CPSFanLight::setupMaterial()
{
    using TTexSource = CMaterial::TTexSource;
    if (_Tex)
    {
        _Mat.setTexture(0, _Tex);
        forceTexturedMaterialStages(2);
        setupModulatedStage(_Mat, 0, TTexSource::Texture, TTexSource::Constant);
        setupModulatedStage(_Mat, 1, TTexSource::Diffuse, TTexSource::Previous);
    }
    else
    {
        // A texture taken away must not stay in the material, where it would be kept and bound for nothing.
        if (_Mat.getTexture(0) != CTextureMem::getWhitePixelTexture())
            _Mat.setTexture(0, nullptr);
        forceTexturedMaterialStages(1);
        setupModulatedStage(_Mat, 0, TTexSource::Diffuse, TTexSource::Constant);
    }
    // With a scheme the vertices already carry the particle colours, so only the system colour is
    // left to apply.
    _Mat.texConstantColor(0, _ColorScheme ? getSystemColor() : getConstantColor(_Color));
}

void CPSFanLight::draw(bool /*opaque*/)
{
    uint32 step = 0;
    uint32 count = 0;
    if (!computeDrawnParticles(step, count))
        return;
    setupMaterial();
    const CVector *positions = _Owner->getPos().data();
    const float *ages = _Owner->getTime().data();
    // At this step every particle is drawn, so plain pointers do. Other steps skip particles, and
    // positions and ages must skip the same ones.
    if (step == 0x10000)
        CPSFanLightHelper::drawFanLight(positions, ages, *this, count, step);
    else
        CPSFanLightHelper::drawFanLight(CPSStepIterator<const CVector>(positions, 0, step),
                                        CPSStepIterator<const float>(ages, 0, step), *this, count, step);
}

template <class TPosIt, class TTimeIt>
void CPSFanLightHelper::drawFanLight(TPosIt position, TTimeIt time, CPSFanLight &f, uint32 size, uint32 srcStep)
{
    CPSLocated &owner = *f._Owner;
    f.setupDriverModelMatrix();
    const CVector axisI = owner.computeViewI();
    const CVector axisK = owner.computeViewK();
    CVertexBuffer *buffer = nullptr;
    CIndexBuffer *indexes = nullptr;
    f.getVBnIB(buffer, indexes);
    IDriver &driver = *f.getDriver();

    const uint32 nbFans = f._NbFans;
    const uint32 smoothing = f._PhaseSmoothing;
    // The batch must fit both the shared buffer and the local tables. With 6 blades, 150 lights
    // are drawn as 64, 64 and 22.
    const uint32 batch = std::min(getFansPerBuffer(nbFans), MaxFanLightsPerBatch);
    kvassert(f._RandomPhaseTabInitialized);
    const auto &phases = CPSFanLight::getPhaseTable()[smoothing];
    owner.addDrawnParticleCount(size);
    // A full turn is 256 units, so 8 blades lie 32 apart.
    const float angleStep = 256.f / float(nbFans);
    f.takeDriverColorOrder(driver, *buffer);
    const float invSmooth = smoothing != 0 ? 1.f / float(smoothing) : 0.f;

    std::array<float, MaxFanLightsPerBatch> sizeTable;
    std::array<float, MaxFanLightsPerBatch> angleTable;
    uint32 leftToDo = size;
    while (leftToDo != 0)
    {
        const uint32 toProcess = std::min(batch, leftToDo);
        const uint32 start = size - leftToDo;
        buffer->setNumVertices(toProcess * (nbFans + 2));
        CVertexBufferReadWrite access;
        buffer->lock(access);
        const uint32 stride = buffer->getVertexSize();
        // Only centres get a particle colour: the stride jumps over a whole fan, leaving the black
        // rim as it was made.
        if (f._ColorScheme)
            f._ColorScheme->make(&owner, start, access.getColorPointer(0), stride * (nbFans + 2), toProcess, false,
                                 srcStep, false);
        auto sizes = PSScheme::makeBatch<float>(f._SizeScheme.get(), f._ParticleSize, &owner, start, sizeTable.data(),
                                                toProcess, srcStep);
        auto angles = PSScheme::makeBatch<float>(f._Angle2DScheme.get(), f._Angle2D, &owner, start, angleTable.data(),
                                                 toProcess, srcStep);

        auto *vertex = reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0));
        auto emit = [&](const CVector &point)
        {
            *reinterpret_cast<CVector *>(vertex) = point;
            vertex += stride;
        };
        for (uint32 fan = 0; fan < toProcess; ++fan, ++position, ++time, ++sizes, ++angles)
        {
            const CVector &p = *position;
            const uint32 phase = truncatedAngleIndex(*time * f._FlickerSpeed256);
            // The radius swings around half the size. A size of 2 with a factor of 0.5 gives radii
            // between 0.5 and 1.5.
            const float half = *sizes * 0.5f;
            const float amplitude = f._FluctuationFactor * half;
            auto rim = [&](float radius, float angle)
            {
                const sint32 index = sint32(truncatedAngleIndex(angle));
                emit(p + axisI * (radius * CPSUtil::getCos(index)) + axisK * (radius * CPSUtil::getSin(index)));
            };
            emit(p);
            float angle = *angles;
            const float firstRadius = CPSUtil::getCos(sint32(phases[0] + phase)) * amplitude + half;
            rim(firstRadius, angle);
            angle += angleStep;
            float radius = firstRadius;
            uint32 blade = 1;
            // Blades up to the smoothed ones take their radius from the table. With 8 blades and a
            // smoothing of 3, blades 1 to 4 do, so phases 0 to 4 are read.
            for (; blade + smoothing < nbFans; ++blade)
            {
                radius = CPSUtil::getCos(sint32(phases[blade] + phase)) * amplitude + half;
                rim(radius, angle);
                angle += angleStep;
            }
            // The remaining blades lead from the last table radius back to the first, so the rim
            // closes without a jump. In the same example blade 5 repeats the radius of blade 4,
            // and blades 6 and 7 go one and two thirds of the way.
            const float radiusStep = (firstRadius - radius) * invSmooth;
            for (; blade < nbFans; ++blade)
            {
                rim(radius, angle);
                angle += angleStep;
                radius += radiusStep;
            }
            // The closing point uses the starting angle itself, not the summed one, so rounding in
            // the steps cannot leave a gap.
            rim(firstRadius, *angles);
        }
        access.unlock();
        driver.setIndexBuffer(*indexes);
        driver.activeVertexBuffer(*buffer);
        // The indexes are laid out fan after fan, so a smaller last batch uses just the front of
        // the buffer.
        driver.drawIndexedTriangles(f._Mat, 0, toProcess * nbFans);
        leftToDo -= toProcess;
    }
}

} // namespace KV3D
