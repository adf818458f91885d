/*
 * Draws particles as quads that face the viewer. Drawing picks an iterator type and one of two
 * modes, axes taken from the view or axes aligned on each particle's motion, and both end in
 * drawQuads. There each batch is filled by one of several branches, depending on whether there is
 * an angle scheme, a stretch coefficient or an independent second size. The position iterator, and
 * the speed iterator where it is used, run on from batch to batch, so a branch must advance them
 * once per particle. The second size is an attribute of its own and has to follow creation,
 * deletion, resizing and reading.
 */
#include "wyx/3d/particle/kinds/ps_face_look_at.h"

#include "../behaviour/scheme_checks.h"

#include "wyx/3d/driver/driver.h"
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

namespace
{

/// Writes one quad's corners and moves to the next quad.
struct CQuadWriter
{
    uint8 *Vertex;
    uint32 Stride;

    // Takes the corners in order around the quad. The position is the first thing written in each
    // vertex, and the stride skips whatever else the vertex holds.
    void write(const CVector &c0, const CVector &c1, const CVector &c2, const CVector &c3)
    {
        for (const CVector *corner : {&c0, &c1, &c2, &c3})
        {
            *reinterpret_cast<CVector *>(Vertex) = *corner;
            Vertex += Stride;
        }
    }
};

} // namespace

CPSFaceLookAt::CPSFaceLookAt(ITexture *texture) : CPSQuad(texture)
{
    // Gives the second size a way back to the face it belongs to.
    _SecondSize._Face = this;
}

void CPSFaceLookAt::newElement(const CPSEmitterSnapshot &emitter)
{
    newColorElement(emitter);
    newSizeElement(emitter);
    newTextureIndexElement(emitter);
    newAngle2DElement(emitter);
    // The second size follows the particles too, or a scheme with memory would be read past its values.
    _SecondSize.newSizeElement(emitter);
}

void CPSFaceLookAt::deleteElement(uint32 index)
{
    deleteColorElement(index);
    deleteSizeElement(index);
    deleteTextureIndexElement(index);
    deleteAngle2DElement(index);
    _SecondSize.deleteSizeElement(index);
}

void CPSFaceLookAt::resize(uint32 capacity)
{
    kvassert(capacity < (1 << 16));
    CPSQuad::resize(capacity);
    resizeAngle2D(capacity);
    _SecondSize.resizeSize(capacity);
}

void CPSFaceLookAt::checkRead(const IStream &stream) const
{
    CPSQuad::checkRead(stream);
    // The base class knows nothing of the second size, so its scheme is checked against the owner
    // here.
    checkSchemeValues(stream, _SecondSize.getSizeScheme(), _Owner);
}

void CPSFaceLookAt::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(6);
    CPSQuad::serial(stream);
    serialAngle2DScheme(stream);
    stream.serial(_StretchCoeff);
    // The threshold is kept while stretching is off, for the stretching turned on later.
    if (version >= 5 || _StretchCoeff != 0)
        stream.serial(_StretchThreshold);
    if (version >= 2)
    {
        stream.serial(_UseSecondSize);
        // Kept while the sizes are not independent, for when they are made so.
        if (version >= 6 || _UseSecondSize)
            _SecondSize.serialSizeScheme(stream);
    }
    if (version >= 3)
        stream.serial(_AlignOnSpeed);
    // A field that is newer than the stream is not read and keeps the value it had.
    if (version >= 4)
        stream.serial(_UpIsWorldZ);
    if (stream.isReading())
        init();
}

void CPSFaceLookAt::draw(bool /*opaque*/)
{
    uint32 step = 0;
    uint32 count = 0;
    if (!computeDrawnParticles(step, count))
        return;
    const CVector *positions = _Owner->getPos().data();
    const CVector *speeds = _Owner->getSpeed().data();
    // A step of 0x10000 is 1 in 16.16 fixed point, so the arrays can be walked directly. Other
    // steps need iterators that skip or repeat particles.
    if (step == 0x10000)
    {
        if (_AlignOnSpeed)
            CPSFaceLookAtHelper::drawLookAtAlignOnMotion(positions, speeds, *this, count, step);
        else
            CPSFaceLookAtHelper::drawLookAt(positions, speeds, *this, count, step);
        return;
    }
    const CPSStepIterator<const CVector> positionIt(positions, 0, step);
    const CPSStepIterator<const CVector> speedIt(speeds, 0, step);
    if (_AlignOnSpeed)
        CPSFaceLookAtHelper::drawLookAtAlignOnMotion(positionIt, speedIt, *this, count, step);
    else
        CPSFaceLookAtHelper::drawLookAt(positionIt, speedIt, *this, count, step);
}

// Writes two axes per particle, so dest needs room for 2 * size vectors. The first is the
// direction of motion projected on the view plane, and it is not normalised: motion towards the
// viewer shortens the quad. With x = 0.6 and y = 0 the first axis is 0.6 * axisI, while the second
// is brought back to length 1 and becomes axisK.
template <class TSpeedIt>
void CPSFaceLookAtHelper::computeOrientationVectors(TSpeedIt speed, const CVector &axisI, const CVector &axisK,
                                                    CVector *dest, uint32 size)
{
    kvassert(size > 0);
    for (uint32 k = 0; k < size; ++k, ++speed, dest += 2)
    {
        CVector direction = *speed;
        direction.normalize();
        const float x = direction.dot(axisI);
        const float y = direction.dot(axisK);
        dest[0] = x * axisI + y * axisK;
        dest[1] = x * axisK - y * axisI;
        dest[1].normalize();
    }
}

template <class TPosIt, class TSpeedIt>
void CPSFaceLookAtHelper::drawLookAt(TPosIt position, TSpeedIt speed, CPSFaceLookAt &la, uint32 size, uint32 srcStep)
{
    drawQuads<false>(position, speed, la, size, srcStep);
}

template <class TPosIt, class TSpeedIt>
void CPSFaceLookAtHelper::drawLookAtAlignOnMotion(TPosIt position, TSpeedIt speed, CPSFaceLookAt &la, uint32 size,
                                                  uint32 srcStep)
{
    drawQuads<true>(position, speed, la, size, srcStep);
}

template <bool AlignOnMotion, class TPosIt, class TSpeedIt>
void CPSFaceLookAtHelper::drawQuads(TPosIt position, TSpeedIt speed, CPSFaceLookAt &la, uint32 size, uint32 srcStep)
{
    kvassert(la._Owner);
    if (!la._Owner)
        return;
    CPSLocated &owner = *la._Owner;
    IDriver &driver = *la.getDriver();
    CVertexBuffer &buffer = la.beginDraw(driver, size);

    CVector axisI, axisJ, axisK;
    if (!AlignOnMotion && la._UpIsWorldZ)
    {
        axisI = owner.computeViewIFlat();
        axisK = owner.computeViewKVertical();
        axisJ = axisK.cross(axisI);
    }
    else
    {
        axisI = owner.computeViewI();
        axisJ = owner.computeViewJ();
        axisK = owner.computeViewK();
    }
    const float *rotTable = CPSRotated2DParticle::getRotTable();

    std::array<float, CPSQuad::QuadBatchSize> sizeTable;
    std::array<float, CPSQuad::QuadBatchSize> angleTable;
    std::array<float, CPSQuad::QuadBatchSize> secondSizeTable;
    std::array<CVector, 2 * CPSQuad::QuadBatchSize> orientationTable;

    const float secondSize = la._SecondSize.getSize();
    // Takes a local position to view space. Only the stretching branch reads it, so it is computed
    // under that branch's own conditions.
    CMatrix viewLocal;
    if (!AlignOnMotion && !la._Angle2DScheme && la._StretchCoeff != 0)
        viewLocal.setMulMatrix(la.getViewMat(), owner.getLocalToWorldMatrix());

    uint32 leftToDo = size;
    while (leftToDo != 0)
    {
        const uint32 toProcess = std::min(leftToDo, CPSQuad::QuadBatchSize);
        const uint32 start = size - leftToDo;
        buffer.setNumVertices(4 * toProcess);
        CVertexBufferReadWrite access;
        buffer.lock(access);
        CQuadWriter out{reinterpret_cast<uint8 *>(access.getVertexCoordPointer(0)), buffer.getVertexSize()};

        const PSScheme::CBatch<float> sizes = PSScheme::makeBatch<float>(la._SizeScheme.get(), la._ParticleSize, &owner,
                                                                         start, sizeTable.data(), toProcess, srcStep);
        if constexpr (AlignOnMotion)
        {
            // Uses up the speeds of the whole batch at once, hence the jump by toProcess rather
            // than a step in the loops below.
            computeOrientationVectors(speed, axisI, axisK, orientationTable.data(), toProcess);
            speed += toProcess;
        }
        const PSScheme::CBatch<float> angles = PSScheme::makeBatch<float>(la._Angle2DScheme.get(), la._Angle2D, &owner,
                                                                          start, angleTable.data(), toProcess, srcStep);
        la.updateVbColNUVForRender(buffer, start, toProcess, srcStep, driver);

        // The two axes of quad k.
        auto axesOf = [&](uint32 k, CVector &a, CVector &b)
        {
            if constexpr (AlignOnMotion)
            {
                a = orientationTable[2 * k];
                b = orientationTable[2 * k + 1];
            }
            else
            {
                a = axisI;
                b = axisK;
            }
        };
        // Wrapped in a lambda so that a scheme for the second size is evaluated only by the
        // branches that use it.
        auto secondSizes = [&]
        {
            return PSScheme::makeBatch<float>(la._SecondSize.getSizeScheme(), secondSize, &owner, start,
                                              secondSizeTable.data(), toProcess, srcStep);
        };
        // Cosine and sine from the trigonometric tables, so that the two half-extents can differ.
        auto drawTwoSizes = [&](const PSScheme::CBatch<float> &turns)
        {
            const PSScheme::CBatch<float> widths = secondSizes();
            for (uint32 k = 0; k < toProcess; ++k, ++position)
            {
                CVector a, b;
                axesOf(k, a, b);
                const sint32 t = sint32(truncatedAngleIndex(turns[k]));
                const float c = CPSUtil::getCos(t);
                const float n = CPSUtil::getSin(t);
                // The rotated axes get separate lengths and the corners are their sums, which
                // makes a rectangle. With c = 1, n = 0, a size of 2 and a second size of 1, it is
                // 4 wide along a and 2 high along b.
                const CVector u = sizes[k] * (c * a + n * b);
                const CVector v = widths[k] * (c * b - n * a);
                const CVector &p = *position;
                out.write(p - u + v, p + u + v, p + u - v, p - u - v);
            }
        };

        if (la._Angle2DScheme && la._UseSecondSize)
        {
            drawTwoSizes(angles);
        }
        else if (la._Angle2DScheme)
        {
            for (uint32 k = 0; k < toProcess; ++k, ++position)
            {
                CVector a, b;
                axesOf(k, a, b);
                // The table has four floats per angle, two for each rotated axis, so index 3
                // starts at float 12.
                const float *r = rotTable + 4 * flooredAngleIndex(angles[k]);
                const CVector u = sizes[k] * (r[0] * a + r[1] * b);
                const CVector v = sizes[k] * (r[2] * a + r[3] * b);
                const CVector &p = *position;
                // Here the corners lie on the axes themselves, so the size is half a diagonal.
                out.write(p + u, p + v, p - u, p - v);
            }
        }
        else if (!AlignOnMotion && la._StretchCoeff != 0)
        {
            constexpr float Epsilon = 0.0001f;
            constexpr float Tiny = 0.00001f;
            const CVector d1 = axisI + axisK;
            const CVector d2 = axisK - axisI;
            for (uint32 k = 0; k < toProcess; ++k, ++position, ++speed)
            {
                const CVector &p = *position;
                const float s = sizes[k];
                // The particle now and where its speed would take it after one unit of time, both
                // in view space, where y is the depth.
                CVector a = viewLocal.mulPoint(p);
                CVector b = viewLocal.mulPoint(p + *speed);
                // With both ends at or behind the near limit there is nothing to project, and the
                // quad is drawn unstretched.
                bool plain = !(a.y > Epsilon) && !(b.y > Epsilon);
                if (!plain)
                {
                    if (a.y < Epsilon)
                    {
                        // Moves the end behind the limit along the segment until its depth is
                        // Epsilon, since the division by depth below needs a positive value. With
                        // a.y = -1 and b.y = 1 the factor is 0.9999 / 2, which brings a.y to
                        // 0.0001. When the depths nearly match, the division is skipped and only y
                        // is set.
                        if (std::fabs(b.y - a.y) > Tiny)
                            a = b + ((b.y - Epsilon) / (b.y - a.y)) * (a - b);
                        a.y = Epsilon;
                    }
                    else if (b.y < Epsilon)
                    {
                        if (std::fabs(b.y - a.y) > Tiny)
                            b = a + ((a.y - Epsilon) / (a.y - b.y)) * (b - a);
                        b.y = Epsilon;
                    }
                    // Difference of the two projected points, from the future one to the present
                    // one, so it points against the motion on screen.
                    CVector m = (a.x / a.y - b.x / b.y) * axisI + (a.z / a.y - b.z / b.y) * axisK;
                    float n = m.norm();
                    // Limits the projected length, so that fast or very near particles don't
                    // stretch without bound.
                    if (la._StretchThreshold < n)
                    {
                        m *= la._StretchThreshold / n;
                        n = la._StretchThreshold;
                    }
                    // A motion this short gives no usable direction, and dividing by n would blow
                    // it up.
                    if (Tiny < n)
                    {
                        const CVector d = m * (1 / n);
                        const CVector w = s * axisJ.cross(d);
                        const CVector back = -s * d;
                        // m has length n, so this makes it (coefficient * n * n + 1) * s long.
                        // With a coefficient of 2, n = 0.5 and s = 1 the tail reaches 1.5 from the
                        // centre, while the other three corners stay at distance s.
                        m *= (la._StretchCoeff * n * n + 1) * s / n;
                        out.write(p - w, p + m, p + w, p + back);
                    }
                    else
                    {
                        plain = true;
                    }
                }
                if (plain)
                    out.write(p - s * d2, p + s * d1, p + s * d2, p - s * d1);
            }
        }
        else if (la._UseSecondSize)
        {
            // A step of 0 makes each index read the same constant angle, which lets the lambda
            // serve both cases.
            drawTwoSizes(PSScheme::CBatch<float>{&la._Angle2D, 0});
        }
        else
        {
            const float *r = rotTable + 4 * truncatedAngleIndex(la._Angle2D);
            // Angle and axes are the same for the whole batch, so the rotation is done once.
            // Aligned quads have axes of their own and redo it per particle.
            const CVector constantU = r[0] * axisI + r[1] * axisK;
            const CVector constantV = r[2] * axisI + r[3] * axisK;
            for (uint32 k = 0; k < toProcess; ++k, ++position)
            {
                CVector u = constantU;
                CVector v = constantV;
                if constexpr (AlignOnMotion)
                {
                    const CVector &a = orientationTable[2 * k];
                    const CVector &b = orientationTable[2 * k + 1];
                    u = r[0] * a + r[1] * b;
                    v = r[2] * a + r[3] * b;
                }
                const CVector &p = *position;
                const float s = sizes[k];
                out.write(p + s * u, p + s * v, p - s * u, p - s * v);
            }
        }
        // The buffer must be released before the driver draws from it, and the next batch locks it
        // again.
        access.unlock();
        driver.activeVertexBuffer(buffer);
        driver.drawQuads(la._Mat, 0, toProcess);
        leftToDo -= toProcess;
    }
}

} // namespace KV3D
