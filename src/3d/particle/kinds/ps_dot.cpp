/*
 * Draws each particle as a single point. The draw call picks one of two shared vertex buffers,
 * with or without a colour per vertex, sets up the material to match, then fills and draws that
 * buffer in batches of at most DotBatchSize points. The buffer and the material must agree on
 * whether a colour scheme exists, since both are chosen from it.
 */
#include "wyx/3d/particle/kinds/ps_dot.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_step_iterator.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace KV3D
{

static_assert(sizeof(CVector) == 12, "positions are copied to the buffers in blocks");

namespace
{

/// Fills the shared buffer batch by batch from `positions` and draws each batch.
template <class TPositions>
void DrawDot(CVertexBuffer &buffer, CPSAttribMaker<CRGBA> *colorScheme, uint32 count, CPSLocated &located,
             CMaterial &material, IDriver &driver, uint32 step, TPositions positions)
{
    kvassertAs(count != 0, "leftToDo != 0");
    uint32 leftToDo = count;
    while (leftToDo != 0)
    {
        // A count of DotBatchSize + 10 gives two batches, one full and one of 10. The index of the
        // first particle in a batch is count - leftToDo: 0, then DotBatchSize.
        const uint32 toProcess = std::min(leftToDo, CPSDot::DotBatchSize);
        buffer.setNumVertices(toProcess);
        {
            // The inner block ends this access before the buffer is activated and drawn.
            CVertexBufferReadWrite access;
            buffer.lock(access);
            const uint32 stride = buffer.getVertexSize();
            if (colorScheme)
                colorScheme->make(&located, count - leftToDo, access.getColorPointer(0), stride, toProcess, false, step,
                                  false);
            auto *vertex = reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0));
            if constexpr (std::is_pointer_v<TPositions>)
            {
                // Without colours the vertices are bare positions lying next to each other, so a
                // plain array goes over in one copy. Clearing the pointer then skips the loop
                // below, which would advance the positions a second time.
                if (!colorScheme)
                {
                    std::memcpy(vertex, positions, size_t{toProcess} * sizeof(CVector));
                    positions += toProcess;
                    vertex = nullptr;
                }
            }
            if (vertex)
            {
                for (uint32 k = 0; k < toProcess; ++k, ++positions, vertex += stride)
                    std::memcpy(vertex, &*positions, sizeof(CVector));
            }
        }
        driver.activeVertexBuffer(buffer);
        driver.drawPoints(material, 0, toProcess);
        leftToDo -= toProcess;
    }
}

} // namespace

CPSDot::CPSDot()
{
    _Name = "point";
    enableZTest(true);
    init();
}

void CPSDot::init()
{
    _Mat.setLighting(false);
    colorSetupChanged();
}

uint32 CPSDot::getNumWantedTris() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getSize() : 0;
}

void CPSDot::resize(uint32 size)
{
    kvassert(size < (1 << 16));
    resizeColor(size);
}

void CPSDot::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSParticle::serial(stream);
    serialColorScheme(stream);
    CPSMaterial::serial(stream);
    // The material has just been read from the stream, so lighting is switched off again and the
    // colour setup is marked as changed.
    if (stream.isReading())
        init();
}

void CPSDot::setupMaterialColor()
{
    // Vertex colours take up the diffuse input, so the system colour goes in as the constant of
    // stage 0 and multiplies them there. Without a scheme one material colour is enough and no
    // stage is needed.
    if (_ColorScheme)
    {
        forceTexturedMaterialStages(1);
        _Mat.texConstantColor(0, getSystemColor());
        setupModulatedStage(_Mat, 0, CMaterial::TTexSource::Diffuse, CMaterial::TTexSource::Constant);
        return;
    }
    const CRGBA color = getConstantColor(_Color);
    updateColor(color);
    forceTexturedMaterialStages(0);
}

void CPSDot::draw(bool /*opaque*/)
{
    uint32 step = 0;
    uint32 count = 0;
    if (!computeDrawnParticles(step, count))
        return;
    _Owner->addDrawnParticleCount(count);
    setupDriverModelMatrix();
    IDriver *driver = getDriver();
    CVertexBuffer &buffer = _ColorScheme ? _DotVbColor : _DotVb;
    setupMaterialColor();
    takeDriverColorOrder(*driver, buffer);
    visitParticleTable(_Owner->getPos().data(), step,
                       [&](auto positions)
                       { DrawDot(buffer, _ColorScheme.get(), count, *_Owner, _Mat, *driver, step, positions); });
}

} // namespace KV3D
