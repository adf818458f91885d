/*
 * Draws particles as flat quads oriented in space by a plane basis. A basis comes either from the
 * particle's own value or scheme, or from a small set of shared bases that spin together, in which
 * case _BasisIndexes tells which one each particle uses. That table has to follow the particles
 * through creation, deletion and resizing. The simulate pass turns the shared bases once, and
 * drawing only looks them up, so many particles can rotate at little cost.
 */
#include "wyx/3d/particle/kinds/ps_face.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_step_iterator.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/quat.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>

namespace KV3D
{

static_assert(sizeof(CPlaneBasis) == 24, "plane-basis makers write bases 24 bytes apart");

namespace
{

/// Bases of the particles that have their own, for one batch. Drawing is single-threaded.
std::array<CPlaneBasis, CPSQuad::QuadBatchSize> BasisTable;

} // namespace

CPSFace::CPSFace(ITexture *texture) : CPSQuad(texture) {}

void CPSFace::hintRotateTheSame(uint32 nbConfiguration, float minAngularVelocity, float maxAngularVelocity)
{
    // A record holds no more, so that what is set is what reads back.
    kvassert(nbConfiguration <= MaxStoredConfigurations);
    nbConfiguration = std::min(nbConfiguration, MaxStoredConfigurations);
    drawPreRotatedBases(nbConfiguration, minAngularVelocity, maxAngularVelocity, _Owner);
}

void CPSFace::newElement(const CPSEmitterSnapshot &emitter)
{
    newColorElement(emitter);
    newSizeElement(emitter);
    newTextureIndexElement(emitter);
    newPlaneBasisElement(emitter);
    if (_PreRotatedBases.empty() || !_Owner)
        return;
    // The owner's size is the slot of the new particle, which means that this runs before the
    // owner counts it.
    const uint32 index = _Owner->getSize();
    if (index < _BasisIndexes.size())
        _BasisIndexes[index] = uint32(KVMISC::nextRandom()) % uint32(_PreRotatedBases.size());
}

void CPSFace::deleteElement(uint32 index)
{
    deleteColorElement(index);
    deleteSizeElement(index);
    deleteTextureIndexElement(index);
    deletePlaneBasisElement(index);
    if (_PreRotatedBases.empty() || !_Owner || _Owner->getSize() == 0)
        return;
    // The last particle moves into the freed slot, so its index must move too. Deleting particle 1
    // of 5 copies entry 4 over entry 1. The owner must still count the deleted particle at this
    // point.
    const uint32 last = _Owner->getSize() - 1;
    if (index < _BasisIndexes.size() && last < _BasisIndexes.size())
        _BasisIndexes[index] = _BasisIndexes[last];
}

void CPSFace::resize(uint32 size)
{
    kvassert(size < (1 << 16));
    resizePlaneBasis(size);
    if (!_PreRotatedBases.empty())
        _BasisIndexes.resize(size, 0);
    CPSQuad::resize(size);
}

void CPSFace::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    CPSQuad::serial(stream);
    serialPlaneBasisScheme(stream);
    uint32 count = uint32(_PreRotatedBases.size());
    stream.serial(count);
    // The speed limits are in the stream only when there are shared bases, and the reader relies
    // on the count just before them to know it.
    if (count != 0)
        stream.serial(_MinAngularSpeed, _MaxAngularSpeed);
    if (!stream.isReading())
        return;
    stream.checkData(count <= MaxStoredConfigurations, "a face has too many shared orientations");
    // The orientations are drawn, not stored, and so is the one of every particle the owner may hold.
    stream.claimUnstoredBytes(uint64{count} * sizeof(CPreRotatedBasis));
    if (count != 0 && _Owner)
        stream.claimUnstoredBytes(uint64{_Owner->getMaxSize()} * sizeof(uint32));
    // Draws new random orientations from the count and the limits, so a face that is saved and
    // read back keeps its range of speeds but not its exact bases.
    hintRotateTheSame(count, _MinAngularSpeed, _MaxAngularSpeed);
    init();
}

// Turns the normal of each shared basis about its own axis by speed times elapsed time: a speed of
// 2 over 0.05 gives an angle of 0.1. X and Y are then rebuilt from the normal alone, so a turn
// within the plane itself is not carried over.
void CPSFace::spinPreRotatedBases()
{
    for (CPreRotatedBasis &configuration : _PreRotatedBases)
    {
        const float angle = configuration.AngularSpeed * CParticleSystem::EllapsedTime;
        CMatrix rotation;
        rotation.rotate(CQuat(configuration.Axis, angle));
        const CVector normal = configuration.Basis.X.cross(configuration.Basis.Y);
        configuration.Basis = CPlaneBasis(rotation.mulVector(normal));
    }
}

void CPSFace::step(PSPass pass)
{
    if (pass == PSPassSimulate)
        spinPreRotatedBases();
    else
        CPSParticle::step(pass);
}

void CPSFace::draw(bool /*opaque*/)
{
    uint32 step = 0;
    uint32 count = 0;
    if (!computeDrawnParticles(step, count))
        return;
    // Particles may exist without an entry in the table. The added entries are 0, so those
    // particles share the first basis.
    if (!_PreRotatedBases.empty() && _BasisIndexes.size() < _Owner->getSize())
        _BasisIndexes.resize(_Owner->getMaxSize(), 0);
    const CVector *positions = _Owner->getPos().data();
    const uint32 *indexes = _BasisIndexes.data();
    // The step is in 16.16 fixed point, so 0x10000 is exactly 1: no particle is skipped and plain
    // pointers will do. A step of 0x20000 would take every second particle.
    if (step == 0x10000)
        CPSFaceHelper::drawFaces(positions, indexes, *this, count, step);
    else
        CPSFaceHelper::drawFaces(CPSStepIterator<const CVector>(positions, 0, step),
                                 CPSStepIterator<const uint32>(indexes, 0, step), *this, count, step);
}

template <class TPosIt, class TIndexIt>
void CPSFaceHelper::drawFaces(TPosIt position, TIndexIt index, CPSFace &f, uint32 size, uint32 srcStep)
{
    kvassert(f._Owner);
    if (!f._Owner)
        return;
    CPSLocated &owner = *f._Owner;
    IDriver &driver = *f.getDriver();
    CVertexBuffer &buffer = f.beginDraw(driver, size);
    std::array<float, CPSQuad::QuadBatchSize> sizeTable;
    const bool shared = !f._PreRotatedBases.empty();

    uint32 leftToDo = size;
    while (leftToDo != 0)
    {
        const uint32 toProcess = std::min(leftToDo, CPSQuad::QuadBatchSize);
        // Number of particles already drawn, which is where the schemes go on for this batch.
        const uint32 start = size - leftToDo;
        buffer.setNumVertices(4 * toProcess);
        CVertexBufferReadWrite access;
        buffer.lock(access);
        auto *vertex = reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0));
        const uint32 stride = buffer.getVertexSize();
        auto sizes = PSScheme::makeBatch<float>(f._SizeScheme.get(), f._ParticleSize, &owner, start, sizeTable.data(),
                                                toProcess, srcStep);
        // With shared bases the scheme is passed as null, so that no per-particle bases are
        // computed only to be ignored.
        auto bases = PSScheme::makeBatch<CPlaneBasis>(shared ? nullptr : f._PlaneBasisScheme.get(), f._PlaneBasis,
                                                      &owner, start, BasisTable.data(), toProcess, srcStep);
        f.updateVbColNUVForRender(buffer, start, toProcess, srcStep, driver);
        for (uint32 k = 0; k < toProcess; ++k, ++position, ++sizes, ++bases)
        {
            // The index is read and advanced only in shared mode, because the table can be empty
            // otherwise.
            const CPlaneBasis &basis = shared ? f._PreRotatedBases[*index].Basis : *bases;
            if (shared)
                ++index;
            const CVector &p = *position;
            const float s = *sizes;
            // The corners lie on the axes, so the size is half a diagonal, not half a side. With s
            // = 2 the corners are 2 away from the centre and a side is about 2.83 long.
            for (const CVector &corner : {p + s * basis.X, p + s * basis.Y, p - s * basis.X, p - s * basis.Y})
            {
                *reinterpret_cast<CVector *>(vertex) = corner;
                vertex += stride;
            }
        }
        access.unlock();
        driver.activeVertexBuffer(buffer);
        driver.drawQuads(f._Mat, 0, toProcess);
        leftToDo -= toProcess;
    }
}

} // namespace KV3D
