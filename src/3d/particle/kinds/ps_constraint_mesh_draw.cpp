/*
 * Draws one copy of a mesh for each particle shown, in batches of up to 64. draw() settles how
 * many particles to take and in what step, then picks a route: with pre-rotated bases the mesh is
 * turned once per basis into a shared buffer that particles copy from, otherwise each particle
 * turns, scales and blends the meshes itself. Both routes hand a lambda to drawBatches(), which
 * locks the display's buffer, has the lambda write positions and normals, adds colours and calls
 * renderPasses(). The lambdas carry their particle iterators from batch to batch, so batches must
 * run in order.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/kinds/ps_step_iterator.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/quat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace KV3D
{

// Both buffers are shared by all mesh particles, and each holds only what the latest
// prerotateMeshVB() call wrote to it. The drawing that reads them has to finish before another
// object calls it.
CVertexBuffer CPSConstraintMesh::_PreRotatedMeshVB("CPSConstraintMesh::_PreRotatedMeshVB");
CVertexBuffer CPSConstraintMesh::_PreRotatedMeshVBWithNormal("CPSConstraintMesh::_PreRotatedMeshVBWithNormal");

namespace
{

// Room for the most orientations of the largest mesh, so the buffers keep one size whichever mesh
// is turned.
constexpr uint32 PreRotatedVertices =
    CPSConstraintMesh::ConstraintMeshMaxNumPrerotatedModels * CPSConstraintMesh::ConstraintMeshMaxVertices;

bool hasNormals(const CVertexBuffer &vb)
{
    return (vb.getVertexFormat() & CVertexBuffer::NormalFlag) != 0;
}

bool hasColors(const CVertexBuffer &vb)
{
    return (vb.getVertexFormat() & CVertexBuffer::PrimaryColorFlag) != 0;
}

// A mesh that stores a value in shorts lays its vectors out at any byte: they are copied, not addressed.

CVector loadVector(const uint8 *bytes)
{
    CVector vector;
    std::memcpy(&vector, bytes, sizeof(CVector));
    return vector;
}

void storeVector(uint8 *bytes, const CVector &vector)
{
    std::memcpy(bytes, &vector, sizeof(CVector));
}

/// Addresses of the positions and normals of a locked buffer, a vertex apart.
struct CVertexWalk
{
    // The addresses hold only as long as the lock they were taken from. Normals is null for a
    // buffer without them, so normal() may be called only after that has been ruled out.
    const uint8 *Positions;
    const uint8 *Normals;
    uint32 Stride;

    CVector position(uint32 k) const { return loadVector(Positions + size_t{k} * Stride); }
    CVector normal(uint32 k) const { return loadVector(Normals + size_t{k} * Stride); }
};

CVertexWalk walkOf(const CVertexBuffer &vb, const CVertexBufferRead &access)
{
    const auto *positions = reinterpret_cast<const uint8 *>(access.getVertexCoordPointer(0));
    return {positions, hasNormals(vb) ? reinterpret_cast<const uint8 *>(access.getNormalCoordPointer(0)) : nullptr,
            vb.getVertexSize()};
}

} // namespace

/// The two batch routines, for every particle or one in a 16.16 step.
class CPSConstraintMeshHelper
{
public:
    template <class TPositions>
    static void drawOrientedMeshs(TPositions position, CPSConstraintMesh &m, uint32 size, uint32 srcStep, bool opaque);
    template <class TPositions, class TIndexes>
    static void drawPrerotatedMeshs(TPositions position, TIndexes indexes, CPSConstraintMesh &m, uint32 size,
                                    uint32 srcStep, bool opaque);

private:
    /// The display, its buffer locked for each batch, and what each batch writes into it.
    template <class TWriteBatch>
    static void drawBatches(CPSConstraintMesh &m, CVertexBuffer &modelVb, uint32 size, uint32 srcStep, bool opaque,
                            TWriteBatch writeBatch);
};

// Sizes both buffers together, though the caller tests only the one it is about to use.
void CPSConstraintMesh::initPrerotatedMeshVB()
{
    _PreRotatedMeshVB.setVertexFormat(CVertexBuffer::PositionFlag);
    _PreRotatedMeshVB.setNumVertices(PreRotatedVertices);
    _PreRotatedMeshVBWithNormal.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag);
    _PreRotatedMeshVBWithNormal.setNumVertices(PreRotatedVertices);
}

// Moves each basis on by the elapsed time, then writes the mesh once per basis. Vertex k of
// orientation i lands at i * count + k, where drawPrerotatedMeshs() looks for it. The number of
// bases times the mesh's vertices must not exceed PreRotatedVertices. As the bases are stored
// back, each call turns them further.
const CVertexBuffer &CPSConstraintMesh::prerotateMeshVB(const CVertexBuffer &modelVb)
{
    CVertexBuffer &prerotVb = hasNormals(modelVb) ? _PreRotatedMeshVBWithNormal : _PreRotatedMeshVB;
    if (prerotVb.getNumVertices() < PreRotatedVertices)
        initPrerotatedMeshVB();
    CVertexBufferReadWrite output;
    prerotVb.lock(output);
    CVertexBufferRead input;
    modelVb.lock(input);
    const CVertexWalk source = walkOf(modelVb, input);
    const uint32 count = modelVb.getNumVertices();
    const uint32 outStride = prerotVb.getVertexSize();
    auto *positions = reinterpret_cast<uint8 *>(output.getVertexCoordPointer(0));
    auto *normals = source.Normals ? reinterpret_cast<uint8 *>(output.getNormalCoordPointer(0)) : nullptr;
    uint32 vertex = 0;
    for (CPreRotatedBasis &configuration : _PreRotatedBases)
    {
        CMatrix rotation;
        // The angle is speed times elapsed time: a speed of 2 over 0.05 gives a turn of 0.1.
        rotation.rotate(CQuat(configuration.Axis, configuration.AngularSpeed * CParticleSystem::EllapsedTime));
        // Only the normal X × Y is turned; the basis is then made anew from that one vector, so
        // its X and Y are not the old ones rotated.
        configuration.Basis = CPlaneBasis(rotation.mulVector(configuration.Basis.X.cross(configuration.Basis.Y)));
        CMatrix basis;
        basis.setRot(configuration.Basis.X, configuration.Basis.Y, configuration.Basis.X.cross(configuration.Basis.Y));
        for (uint32 k = 0; k < count; ++k, ++vertex)
        {
            // The matrix holds a rotation without scale, which is why the same one serves
            // positions and normals. Each particle's size is applied later, in the batch.
            storeVector(positions + size_t{vertex} * outStride, basis.mulVector(source.position(k)));
            if (normals)
                storeVector(normals + size_t{vertex} * outStride, basis.mulVector(source.normal(k)));
        }
    }
    return prerotVb;
}

// Fills the colours of one batch in a buffer that the caller has locked. The scheme writes first,
// spreading a particle's colour over its vertices; the mesh's colours are multiplied in
// afterwards, so the order matters. With a null `modelAccess` the scheme's colours stay as they
// are.
void CPSConstraintMesh::computeColors(CVertexBuffer &outVb, const CVertexBuffer &modelVb, uint32 startIndex,
                                      uint32 count, uint32 srcStep, IDriver & /*driver*/,
                                      CVertexBufferReadWrite &outAccess, const CVertexBufferRead *modelAccess)
{
    kvassert(_ColorScheme);
    if (!_ColorScheme)
        return;
    const uint32 stride = outVb.getVertexSize();
    const uint32 perParticle = modelVb.getNumVertices();
    auto *colors = reinterpret_cast<uint8 *>(outAccess.getColorPointer(0));
    _ColorScheme->makeN(_Owner, startIndex, colors, stride, count, perParticle, srcStep);
    if (!modelAccess || !hasColors(modelVb))
        return;
    // The mesh may keep its vertices closer together than the copies, which hold room for four weights.
    const auto *meshColors = reinterpret_cast<const uint8 *>(modelAccess->getColorPointer(0));
    const uint32 meshStride = modelVb.getVertexSize();
    for (uint32 particle = 0; particle < count; ++particle)
    {
        for (uint32 vertex = 0; vertex < perParticle; ++vertex)
        {
            // In a mesh of 24 vertices, vertex 5 of particle 2 is number 2 * 24 + 5 = 53 among the
            // copies but still 5 in the mesh, and each side has its own stride.
            auto &color = *reinterpret_cast<CRGBA *>(colors + (size_t{particle} * perParticle + vertex) * stride);
            color.modulate(color, *reinterpret_cast<const CRGBA *>(meshColors + size_t{vertex} * meshStride));
        }
    }
}

void CPSConstraintMesh::renderPasses(IDriver &driver, uint32 count, CMeshDisplay &display, bool opaque)
{
    for (CRdrPass &pass : display.RenderPasses)
    {
        // Passes that write depth belong to the opaque call and the rest to the other one, so a
        // pass is drawn in just one of the two.
        if (pass.Material.getZWrite() != opaque)
            continue;
        // The blocks hold 64 copies; the first `count` are drawn.
        const uint32 triangles = pass.PbTri.getCapacity() / 3 / ConstraintMeshBatchSize;
        // The size of one copy comes from the capacity, since the number of indexes is changed
        // here by each batch. A pass of 12 triangles has a capacity of 2304 indexes, and 2304 / 3
        // / 64 gives 12 again; 10 particles then set 360 indexes, or 120 triangles.
        pass.PbTri.setNumIndexes(count * triangles * 3);
        driver.setIndexBuffer(pass.PbTri);
        driver.drawIndexedTriangles(pass.Material, 0, pass.PbTri.getNumIndexes() / 3);
        const uint32 lines = pass.PbLine.getCapacity() / 2 / ConstraintMeshBatchSize;
        pass.PbLine.setNumIndexes(count * lines * 2);
        // A pass without lines comes to zero indexes and needs no draw call.
        if (pass.PbLine.getNumIndexes() != 0)
        {
            driver.setIndexBuffer(pass.PbLine);
            driver.drawIndexedLines(pass.Material, 0, pass.PbLine.getNumIndexes() / 2);
        }
    }
}

// Runs the steps common to both routes: matrix, display, materials and colour order once, then
// write, colour and draw for each batch. `writeBatch` gets the locked buffer, the first particle,
// the number of particles and an iterator over their sizes.
template <class TWriteBatch>
void CPSConstraintMeshHelper::drawBatches(CPSConstraintMesh &m, CVertexBuffer &modelVb, uint32 size, uint32 srcStep,
                                          bool opaque, TWriteBatch writeBatch)
{
    IDriver &driver = *m.getDriver();
    m.setupDriverModelMatrix();
    CPSConstraintMesh::CMeshDisplay &display = m.getDisplay();
    CVertexBuffer &outVb = display.VertexBuffer;
    m.setupPassMaterials(m._Owner->getOwner()->getSystemDate() - m._GlobalAnimStartDate, display.RenderPasses, opaque);
    const bool meshColors = m._ColorScheme && hasColors(modelVb);
    m.takeDriverColorOrder(driver, outVb);
    // The mesh's colours are multiplied byte by byte into the particles' own, which are in the driver's order.
    if (meshColors)
        modelVb.setVertexColorFormat(driver.getVertexColorFormat());
    // Taken only after the byte order is settled, and held over all the batches. Without a colour
    // scheme or mesh colours it stays empty, and computeColors() is given null.
    std::optional<CVertexBufferRead> modelAccess;
    if (meshColors)
        modelAccess.emplace(modelVb);

    const uint32 count = modelVb.getNumVertices();
    std::array<float, CPSConstraintMesh::ConstraintMeshBatchSize> sizeTable;
    uint32 leftToDo = size;
    while (leftToDo != 0)
    {
        // 150 particles make batches of 64, 64 and 22, with `start` at 0, 64 and 128. `start`
        // counts drawn particles, not stored ones, which is why `srcStep` goes along with it. No
        // particles, no batch.
        const uint32 toProcess = std::min(leftToDo, CPSConstraintMesh::ConstraintMeshBatchSize);
        const uint32 start = size - leftToDo;
        // Never more than the 64 copies that buildVB() made, because the values not rewritten
        // here, such as texture coordinates, still come from it.
        outVb.setNumVertices(toProcess * count);
        {
            // This block bounds the lock: positions, normals and colours are written under it, and
            // it ends before the driver is given the buffer.
            CVertexBufferReadWrite output;
            outVb.lock(output);
            auto sizes = PSScheme::makeBatch<float>(m._SizeScheme.get(), m._ParticleSize, m._Owner, start,
                                                    sizeTable.data(), toProcess, srcStep);
            writeBatch(output, outVb, start, toProcess, sizes);
            if (m._ColorScheme)
                m.computeColors(outVb, modelVb, start, toProcess, srcStep, driver, output,
                                modelAccess ? &*modelAccess : nullptr);
        }
        driver.activeVertexBuffer(outVb);
        m.renderPasses(driver, toProcess, display, opaque);
        leftToDo -= toProcess;
    }
}

// Turns, scales and places the mesh anew for each particle, from its own plane basis, size and
// morph position. This costs a matrix product for each vertex, which drawPrerotatedMeshs() does
// without.
template <class TPositions>
void CPSConstraintMeshHelper::drawOrientedMeshs(TPositions position, CPSConstraintMesh &m, uint32 size, uint32 srcStep,
                                                bool opaque)
{
    // The first mesh sets the vertex count and whether normals are written. The other meshes are
    // read with that same count, so they need as many vertices, and normals if the first has them.
    CVertexBuffer &modelVb = m.getMeshVB(0);
    const uint32 meshCount = uint32(m._Meshes.size());
    std::array<CPlaneBasis, CPSConstraintMesh::ConstraintMeshBatchSize> basisTable;
    std::array<float, CPSConstraintMesh::ConstraintMeshBatchSize> morphTable;
    const uint32 count = modelVb.getNumVertices();
    const bool normals = hasNormals(modelVb);
    // `position` is captured by reference and keeps its place from one batch to the next, whereas
    // sizes, bases and morphs are made afresh from `start`. Calling this twice for a batch, or
    // skipping one, would pair particles with wrong positions.
    const auto writeBatch =
        [&](CVertexBufferReadWrite &output, CVertexBuffer &outVb, uint32 start, uint32 toProcess, auto sizes)
    {
        auto bases = PSScheme::makeBatch<CPlaneBasis>(m._PlaneBasisScheme.get(), m._PlaneBasis, m._Owner, start,
                                                      basisTable.data(), toProcess, srcStep);
        auto morphs = PSScheme::makeBatch<float>(m._MorphPositionScheme.get(), m._MorphPosition, m._Owner, start,
                                                 morphTable.data(), toProcess, srcStep);
        const uint32 stride = outVb.getVertexSize();
        auto *outPositions = reinterpret_cast<uint8 *>(output.getVertexCoordPointer(0));
        auto *outNormals = normals ? reinterpret_cast<uint8 *>(output.getNormalCoordPointer(0)) : nullptr;
        for (uint32 particle = 0; particle < toProcess; ++particle, ++position, ++sizes, ++bases, ++morphs)
        {
            CMatrix rotation;
            rotation.setRot(bases->X, bases->Y, bases->X.cross(bases->Y));
            // Positions take the scaled matrix and normals the plain rotation, so that a
            // particle's size does not change the length of its normals.
            CMatrix scaled = rotation;
            scaled.scale(*sizes);
            const CVector &center = *position;
            // Morph position k + f blends meshes k and k + 1; outside the list, or not a number, the end mesh.
            const float t = meshCount > 1 ? *morphs : 0.f;
            uint32 first = 0;
            float f = 0;
            // With three meshes, t = 1.25 gives first = 1 and f = 0.25, so three quarters of mesh
            // 1 and one quarter of mesh 2. From t = 2 on it is mesh 2 alone, and for zero,
            // negative or NaN values both tests fail and mesh 0 is used.
            if (t >= float(meshCount - 1))
                first = meshCount - 1;
            else if (t > 0)
            {
                first = uint32(t);
                f = t - float(first);
            }
            const CVertexBuffer &a = m.getMeshVB(first);
            // When f is 0 there may be no mesh after `first`, so the same one is taken twice.
            // Otherwise t lies below meshCount - 1 and first + 1 exists.
            const CVertexBuffer &b = m.getMeshVB(f == 0 ? first : first + 1);
            CVertexBufferRead readA(a);
            CVertexBufferRead readB(b);
            const CVertexWalk walkA = walkOf(a, readA);
            const CVertexWalk walkB = walkOf(b, readB);
            for (uint32 k = 0; k < count; ++k)
            {
                const size_t vertex = size_t{particle} * count + k;
                const CVector local = f == 0 ? walkA.position(k) : (1 - f) * walkA.position(k) + f * walkB.position(k);
                storeVector(outPositions + vertex * stride, center + scaled.mulVector(local));
                if (!outNormals)
                    continue;
                // A blend of meshes is normalised, also where one of them stands alone; a single mesh is drawn as
                // it is.
                const CVector normal = meshCount == 1 ? walkA.normal(k)
                                       : f == 0       ? walkA.normal(k).normalized()
                                                      : ((1 - f) * walkA.normal(k) + f * walkB.normal(k)).normalized();
                storeVector(outNormals + vertex * stride, rotation.mulVector(normal));
            }
        }
    };
    drawBatches(m, modelVb, size, srcStep, opaque, writeBatch);
}

// Copies vertices that are already turned, choosing an orientation by the particle's index. Only
// the first mesh is used, so this route does not morph. The list of bases must not be empty, as
// the modulo below divides by its size; draw() sees to that.
template <class TPositions, class TIndexes>
void CPSConstraintMeshHelper::drawPrerotatedMeshs(TPositions position, TIndexes indexes, CPSConstraintMesh &m,
                                                  uint32 size, uint32 srcStep, bool opaque)
{
    CVertexBuffer &modelVb = m.getMeshVB(0);
    // This writes to the shared buffer under its own lock, so it has to come before the read lock
    // below, which then lasts for all the batches.
    const CVertexBuffer &prerotVb = m.prerotateMeshVB(modelVb);
    kvassertAs(m._Owner, "m._Owner");
    CVertexBufferRead input(prerotVb);
    const CVertexWalk source = walkOf(prerotVb, input);
    const uint32 count = modelVb.getNumVertices();
    const uint32 orientations = uint32(m._PreRotatedBases.size());
    const auto writeBatch =
        [&](CVertexBufferReadWrite &output, CVertexBuffer &outVb, uint32, uint32 toProcess, auto sizes)
    {
        const uint32 stride = outVb.getVertexSize();
        auto *outPositions = reinterpret_cast<uint8 *>(output.getVertexCoordPointer(0));
        auto *outNormals = source.Normals ? reinterpret_cast<uint8 *>(output.getNormalCoordPointer(0)) : nullptr;
        for (uint32 particle = 0; particle < toProcess; ++particle, ++position, ++sizes, ++indexes)
        {
            // The modulo keeps any stored index within the list. With 3 orientations of 24
            // vertices, index 7 gives 7 % 3 = 1, so the copy starts at vertex 24.
            const uint32 first = (*indexes % orientations) * count;
            const float s = *sizes;
            for (uint32 k = 0; k < count; ++k)
            {
                const size_t vertex = size_t{particle} * count + k;
                // Only scaling and moving are left to do: (1, 0, 0) at size 2 around (5, 0, 0)
                // becomes (7, 0, 0). The normals are copied as they are, since an even scale does
                // not change their direction.
                storeVector(outPositions + vertex * stride, *position + s * source.position(first + k));
                if (outNormals)
                    storeVector(outNormals + vertex * stride, source.normal(first + k));
            }
        }
    };
    drawBatches(m, modelVb, size, srcStep, opaque, writeBatch);
}

void CPSConstraintMesh::draw(bool opaque)
{
    kvassert(_Owner);
    update();
    uint32 step = 0;
    uint32 count = 0;
    // _Touched is read after update(), and nothing is drawn while it is set. The test for an empty
    // list protects the routines below, which read mesh 0 and subtract one from the mesh count.
    if (!computeDrawnParticles(step, count) || _Meshes.empty() || _Touched)
        return;
    CPSLocated::addDrawnParticleCount(count);
    const CVector *positions = _Owner->getPos().data();
    if (!_PreRotatedBases.empty())
    {
        // The step can reach across all stored particles, so each needs an index. New entries are
        // 0, the first orientation, and growing straight to the maximum size spares a resize for
        // each particle added later.
        if (_BasisIndexes.size() < _Owner->getSize())
            _BasisIndexes.resize(_Owner->getMaxSize(), 0);
        // 0x10000 is 1 in 16.16, meaning every particle, so plain pointers do. Other steps go
        // through an iterator; 0x20000, for one, takes every second particle. Positions and
        // indexes must use the same step to stay paired.
        if (step == 0x10000)
            CPSConstraintMeshHelper::drawPrerotatedMeshs(positions, _BasisIndexes.data(), *this, count, step, opaque);
        else
            CPSConstraintMeshHelper::drawPrerotatedMeshs(CPSStepIterator<const CVector>(positions, 0, step),
                                                         CPSStepIterator<const uint32>(_BasisIndexes.data(), 0, step),
                                                         *this, count, step, opaque);
        return;
    }
    if (step == 0x10000)
        CPSConstraintMeshHelper::drawOrientedMeshs(positions, *this, count, step, opaque);
    else
        CPSConstraintMeshHelper::drawOrientedMeshs(CPSStepIterator<const CVector>(positions, 0, step), *this, count,
                                                   step, opaque);
}

} // namespace KV3D
