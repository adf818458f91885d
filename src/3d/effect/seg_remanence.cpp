/*
 * Samples and draws a trail, the ribbon that a row of corners sweeps out as its model moves. While
 * the trail is started, traverseAnimDetail() puts the corners' world positions into the history,
 * and render() turns the history's rows into a grid of triangles in shared buffers. UnrollRatio
 * runs from 0 to 1 as the texture slides over the ribbon, and back to 0 after a stop. It moves on
 * after drawing, so it stands still in a trail that is not drawn. The animation step has to come
 * before drawing, as it fills the rows.
 */
#include "wyx/3d/effect/seg_remanence.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/effect/seg_remanence_shape.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{

namespace
{

/// The buffers that all trails draw from.
class CRibbon
{
public:
    CRibbon()
    {
        _VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
        _VB.setPreferredMemory(CVertexBuffer::AGPVolatile, false);
        _IB.setFormat(CIndexBuffer::Indices16);
        _IB.setPreferredMemory(CIndexBuffer::RAMVolatile, false);
    }

    void draw(IDriver &driver, CMaterial &material, const CTrailHistory &history)
    {
        fillVertices(history);
        fillIndexes(history.getNumSlices(), history.getNumCorners());
        // The history already holds world positions.
        driver.setModelMatrix(CMatrix::Identity);
        driver.activeVertexBuffer(_VB);
        driver.setIndexBuffer(_IB);
        driver.drawIndexedTriangles(material, 0, _IB.getNumIndexes() / 3);
    }

private:
    void fillVertices(const CTrailHistory &history)
    {
        const uint32 slices = history.getNumSlices();
        const uint32 corners = history.getNumCorners();
        const float fraction = history.getSliceFraction();
        _VB.setNumVertices((slices + 1) * corners);
        CVertexBufferReadWrite vertices(_VB);

        for (uint32 row = 0; row <= slices; ++row)
        {
            // Texture coordinate along the trail. With 4 slices and a fraction of 0.5, rows 0 to 3
            // get 0, 0.125, 0.375 and 0.625, and the last row gets 1. Adding the fraction makes
            // the texture glide between slices instead of jumping.
            const float age = row == 0 ? 0 : (static_cast<float>(row - 1) + fraction) / static_cast<float>(slices);
            for (uint32 corner = 0; corner < corners; ++corner)
            {
                // The last slice shrinks as the first grows, so that the trail keeps its length.
                CVector position = history.getRow(row)[corner];
                if (row == slices)
                    position = blendVector(position, history.getRow(row - 1)[corner], fraction);

                const uint32 vertex = row * corners + corner;
                vertices.setVertexCoord(vertex, position);
                vertices.setTexCoord(vertex, 0, row == slices ? 1 : age,
                                     static_cast<float>(corner) / static_cast<float>(corners - 1));
            }
        }
    }

    void fillIndexes(uint32 slices, uint32 corners)
    {
        _IB.setNumIndexes(6 * slices * (corners - 1));
        CIndexBufferReadWrite indexes(_IB);
        uint32 position = 0;
        for (uint32 slice = 0; slice < slices; ++slice)
            for (uint32 corner = 0; corner + 1 < corners; ++corner, position += 6)
            {
                // With 3 corners, slice 1 and corner 0 give newer 3 and older 6, hence the
                // triangles 3, 4, 6 and 4, 7, 6. Neighbouring cells share their vertices.
                const uint32 newer = slice * corners + corner;
                const uint32 older = newer + corners;
                indexes.setTri(position, newer, newer + 1, older);
                indexes.setTri(position + 3, newer + 1, older + 1, older);
            }
    }

    CVertexBuffer _VB{"CSegRemanence"};
    CIndexBuffer _IB{"CSegRemanence"};
};

} // namespace

void CSegRemanence::registerToScene()
{
    CScene::registerModel<CSegRemanence>(SegRemanenceId, TransformShapeId);
}

CSegRemanence::CSegRemanence()
{
    resize(AnimatedMaterialBit + 1);
    _RenderFilterType = FilterSegRemanence;
    // That step takes the samples, so it is needed with or without a mixer.
    setIsForceAnimDetail(true);
}

CSegRemanence::CSegRemanence(const CSegRemanence &other) : CTransformShape()
{
    *this = other;
}

CSegRemanence &CSegRemanence::operator=(const CSegRemanence &other)
{
    if (this == &other)
        return *this;
    CTransformShape::operator=(other);
    _State = other._State;
    setAnimatedMaterial(other._AnimatedMaterial ? std::make_unique<CAnimatedMaterial>(*other._AnimatedMaterial)
                                                : nullptr);
    return *this;
}

CSegRemanence::~CSegRemanence() = default;

CSegRemanenceShape &CSegRemanence::getTrailShape() const
{
    return static_cast<CSegRemanenceShape &>(*Shape);
}

void CSegRemanence::start()
{
    // Without a positive slice time the rows have no dates, and the trail would never roll up.
    const bool hasSlices = _State.SliceTime > 0 && std::isfinite(_State.SliceTime);
    kvassertAs(Shape, "the trail has a shape");
    if (Shape && hasSlices && (!_State.Started || _State.Stopping))
        restart();
}

void CSegRemanence::restart()
{
    // Without shifting, the texture covers the trail at once. With it, a fresh trail starts from
    // 0, but one caught rolling up at 0.4 unrolls again from 0.4, so Stopping has to be read
    // before it is cleared.
    if (!getTrailShape().getTextureShifting())
        _State.UnrollRatio = 1;
    else if (!_State.Stopping)
        _State.UnrollRatio = 0;
    _State.History.restart();
    _State.Started = true;
    _State.Stopping = false;
}

void CSegRemanence::setSliceTime(float seconds)
{
    if (seconds == _State.SliceTime)
        return;
    // The rows are spaced by the old slice time, so a trail under way cannot go on with a new one.
    stopNoUnroll();
    _State.SliceTime = seconds;
}

void CSegRemanence::setAnimatedMaterial(std::unique_ptr<CAnimatedMaterial> material)
{
    _AnimatedMaterial = std::move(material);
    if (!_AnimatedMaterial)
        return;
    _AnimatedMaterial->attachToFather(this, AnimatedMaterialBit);
    _AnimatedMaterial->propagateTouch();
}

void CSegRemanence::setupFromShape()
{
    kvassertAs(Shape, "the trail has a shape");
    if (!Shape)
        return;
    const CSegRemanenceShape &shape = getTrailShape();
    // Runs before every sample, so edits to the shape reach running trails; equal sizes leave the
    // history alone.
    _State.History.resize(shape.getNumSlices(), shape.getNumCorners());
    setTransparency(shape.getMaterial().getBlend());
    setOpacity(!shape.getMaterial().getBlend());
}

ITrack *CSegRemanence::getDefaultTrack(uint32 valueId)
{
    if (!Shape)
        return CTransformShape::getDefaultTrack(valueId);
    switch (valueId)
    {
    case PosValue:
        return &getTrailShape().getDefaultPos();
    case RotQuatValue:
        return &getTrailShape().getDefaultRotQuat();
    case ScaleValue:
        return &getTrailShape().getDefaultScale();
    default:
        return CTransformShape::getDefaultTrack(valueId);
    }
}

void CSegRemanence::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    CTransformShape::registerToChannelMixer(chanMixer, prefix);
    // With the prefix "trail." and a material named "glow", the material's own prefix is
    // "trail.glow.".
    if (_AnimatedMaterial)
        _AnimatedMaterial->registerToChannelMixer(chanMixer, prefix + _AnimatedMaterial->getMaterialName() + ".");
}

void CSegRemanence::traverseAnimDetail()
{
    CTransformShape::traverseAnimDetail();
    if (!_State.Started)
        return;

    // A trail seen in several views of one frame is sampled again at the same date, which moves nothing.
    const uint64 frame = getOwnerScene()->getFrameNumber();
    // A gap in the frame numbers means that the trail was not sampled for a while: 10 then 11 goes
    // on, 10 then 13 does not. Going on would draw a streak from the old place to the new, so a
    // trail that was stopping ends and a running one starts afresh.
    if (frame != _State.LastAnimatedFrame && std::exchange(_State.LastAnimatedFrame, frame) + 1 != frame)
    {
        if (_State.Stopping)
            stopNoUnroll();
        else
            restart();
    }

    setupFromShape();
    samplePositions();
    if (isTouched(AnimatedMaterialBit) && _AnimatedMaterial)
        _AnimatedMaterial->update();
    clearTouch(AnimatedMaterialBit);
}

void CSegRemanence::samplePositions()
{
    thread_local std::vector<CVector> corners;
    corners.resize(getTrailShape().getNumCorners());
    for (uint32 i = 0; i < corners.size(); ++i)
        corners[i] = getWorldMatrix().mulPoint(getTrailShape().getCorner(i));
    _State.History.sample(getOwnerScene()->getCurrentTime(), _State.SliceTime, corners);
}

void CSegRemanence::render(IDriver *driver, CMaterial &material)
{
    const CTrailHistory &history = _State.History;
    kvassertAs(history.getNumSlices() >= 2, "_NumSlices >= 2");
    kvassertAs(history.getNumCorners() >= 2, "_NumCorners >= 2");
    if (history.getNumSlices() < 2 || history.getNumCorners() < 2)
        return;

    if (material.texturePresent(0))
    {
        CMatrix slide;
        // At ratio 0 the texture is moved by its full length, so its clamped last column covers
        // the ribbon; at 0.5 the coordinates run from 0.5 to 1.5, and at 1 the texture fits
        // exactly.
        slide.setPos({1 - _State.UnrollRatio, 0, 0});
        material.setUserTexMat(0, slide);
    }

    static CRibbon ribbon;
    ribbon.draw(*driver, material, history);
    advanceUnrolling();
}

void CSegRemanence::advanceUnrolling()
{
    // Once a frame, in whichever of its views the trail is drawn first.
    const CScene &scene = *getOwnerScene();
    const bool newFrame = std::exchange(_State.LastUnrolledFrame, scene.getFrameNumber()) != scene.getFrameNumber();
    const float elapsed = newFrame ? scene.getFrameElapsedTime() : 0.f;
    const CSegRemanenceShape &shape = getTrailShape();
    // A full unrolling takes as long as the trail lasts: 10 slices of 0.05 s make 0.5 s, so a
    // frame of 0.025 s adds 0.05. start() has made sure that the slice time is positive.
    const float step = elapsed / (static_cast<float>(shape.getNumSlices()) * _State.SliceTime);
    if (!_State.Stopping)
    {
        _State.UnrollRatio = std::min(_State.UnrollRatio + step, 1.f);
        return;
    }

    _State.UnrollRatio = std::max(_State.UnrollRatio - shape.getRollupRatio() * step, 0.f);
    // The clamp above yields exactly 0, so the comparison is reliable.
    if (_State.UnrollRatio == 0)
        stopNoUnroll();
}

} // namespace KV3D
