/*
 * Draws the models of a scene in an opaque and a transparent pass. Each traverse updates the
 * camera, viewport and light state, and a new render first sorts the registered models by distance
 * into bucket tables. The passes then walk these tables and call traverseRender on the models. The
 * opaque pass ends with shadows and landscapes, while the transparent one first fills the water
 * vertex buffer. The tables stay valid between calls, so one render can draw its parts in several
 * traverses.
 */
#include "wyx/3d/traversal/render_trav.h"

#include "wyx/3d/character_lod/lod_character_manager.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/vertex_stream_manager.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/mesh/coarse_mesh_manager.h"
#include "wyx/3d/mesh/mesh_block_manager.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/3d/water/water_model.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{

namespace
{

constexpr uint32 DefaultBucketCount = 1024;

/// `depth` runs from 0 to 1, or beyond for a model past the far plane.
uint32 chooseBucket(float depth, uint32 bucketCount)
{
    // With 1024 buckets a depth of 0.5 gives bucket 512. A depth of 1 gives 1024, which the clamp
    // brings back to the last bucket, 1023.
    const sint32 bucket = KVMISC::floorToInt(static_cast<float>(bucketCount) * depth);
    return std::min<uint32>(std::max(bucket, 0), bucketCount - 1);
}

} // namespace

CRenderTrav::CRenderTrav(CScene &scene)
    : CCameraTraversal(scene), _MeshBlockManager(std::make_unique<CMeshBlockManager>()),
      _ShadowMapManager(std::make_unique<CShadowMapManager>()),
      _WaterVertexBuffer(std::make_unique<CWaterVertexBuffer>())
{
    _OpaqueTable.init(DefaultBucketCount);
    setupTransparencySorting(0, DefaultBucketCount);
}

CRenderTrav::~CRenderTrav() = default;

void CRenderTrav::setupTransparencySorting(uint8 maxPriority, uint32 distanceEntries)
{
    // The highest priority is included, so a maxPriority of 3 makes four tables and 0 still makes
    // one.
    _TransparentTables.resize(maxPriority + 1);
    // A table needs at least one bucket, because chooseBucket clamps to the bucket count minus
    // one.
    for (auto &table : _TransparentTables)
        table.init(std::max(distanceEntries, 1u));
}

void CRenderTrav::addRenderModel(CTransform *model)
{
    // The model keeps only the low byte of its position: at position 300 it stores 44.
    // removeRenderModel relies on this byte.
    model->_IndexLSBInRenderList = static_cast<uint8>(_RenderList.size());
    _RenderList.push_back(model);
}

void CRenderTrav::removeRenderModel(const CTransform *model)
{
    // Only positions with the stored low byte can hold the model, so a stored 44 tries 44, 300,
    // 556 and so on instead of the whole list.
    for (size_t index = model->_IndexLSBInRenderList; index < _RenderList.size(); index += 256)
    {
        if (_RenderList[index] == model)
        {
            // The slot is emptied rather than erased: erasing would shift the later models and
            // their stored low bytes would no longer match. sortModels skips the empty slots.
            _RenderList[index] = nullptr;
            return;
        }
    }
}

void CRenderTrav::setupDriverCamera()
{
    _Driver->setFrustumProjection(Left, Right, Bottom, Top, Near, Far, Perspective);
    _Driver->setViewMatrixWithCamera(ViewMatrix, CamPos);
}

void CRenderTrav::traverse(uint32 parts, bool newRender)
{
    KV_TIMED_SCOPE("KV3D_TravRender");
    // The request is noted before the driver is tested, so a new render that meets a lost device
    // is still sorted by the first traverse that can draw.
    _SortPending = _SortPending || newRender;
    if (!_Driver || _Driver->isDeviceLost())
        return;

    update();
    setupDriverCamera();
    _Driver->setViewport(_Viewport);
    resetLightSetup();

    // Taking the flag also clears it, so a later traverse of the same render, for the transparent
    // part say, reuses the tables as they are.
    if (std::exchange(_SortPending, false))
    {
        initSkinManagers();
        sortModels();
    }
    if (parts & RenderOpaque)
        renderOpaquePart();
    if (parts & (RenderTransparent | RenderFlare))
        renderTransparentPart(parts);

    // Drawing may have changed the lights through changeLightSetup; this takes them back to the
    // starting state for what is drawn afterwards.
    resetLightSetup();
}

void CRenderTrav::initSkinManagers()
{
    constexpr uint32 NumBuffers = 8;
    const auto init = [this](CVertexStreamManager *manager, uint32 format, uint32 maxVertices, const char *name)
    {
        // A manager that already works with this driver keeps its buffers. After a change of
        // driver it is released and set up again.
        if (!manager || manager->getDriver() == _Driver)
            return;
        manager->release();
        manager->init(_Driver, format, maxVertices, NumBuffers, name, true);
    };
    init(_MeshSkinManager, CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag, 5000,
         "MRMSkinVB");
    init(_ShadowMeshSkinManager, CVertexBuffer::PositionFlag, 3000, "ShadowSkinVB");
}

void CRenderTrav::sortModels()
{
    _OpaqueTable.reset();
    for (auto &table : _TransparentTables)
        table.reset();

    // With Far at 400, a model 100 away has a depth of sqrt(0.25) = 0.5 and lands in the middle
    // bucket: the nearest quarter of the range gets half of the buckets.
    const float inverseFar = 1 / Far;
    for (CTransform *model : _RenderList)
    {
        if (!model)
            continue;
        // The root spends more buckets on what is near.
        const float depth = std::sqrt((model->getWorldPos() - CamPos).norm() * inverseFar);
        // The two flags are tested apart, so a model that has both goes into both kinds of table
        // and is drawn in both passes.
        if (model->getStateFlag(CTransform::IsOpaque))
            _OpaqueTable.insert(chooseBucket(depth, _OpaqueTable.getSize()), model);
        if (model->getStateFlag(CTransform::IsTransparent))
        {
            // Priorities above the last table share that table.
            const size_t priority = std::min<size_t>(model->getTransparencyPriority(), _TransparentTables.size() - 1);
            auto &table = _TransparentTables[priority];
            // The bucket is mirrored, so far models get the low indexes: of 1024 buckets, the
            // nearest one, 0, becomes 1023.
            table.insert(model->getOrderingLayer(), model, table.getSize() - 1 - chooseBucket(depth, table.getSize()));
        }
    }
}

void CRenderTrav::runOpaqueStep(TModelStep step)
{
    _OpaqueTable.forEach(
        [step](CTransform &model)
        {
            // Tested at the call and not while sorting, since the tables serve several traverses
            // and a model may be marked in between.
            if (!model._DeletionPending)
                (model.*step)();
        });
}

void CRenderTrav::runTransparentStep(TModelStep step, uint32 parts, bool forward)
{
    const auto visit = [=](CTransform &model)
    {
        // A flare answers only to RenderFlare and other models only to RenderTransparent, so the
        // two can be drawn by separate traverses over the same tables.
        if (!model._DeletionPending && (parts & (model.isFlare() ? RenderFlare : RenderTransparent)))
            (model.*step)();
    };
    // Tables run from priority 0 upwards in either case; forward only concerns the order within a
    // table.
    for (const auto &table : _TransparentTables)
        table.forEach(forward, visit);
}

void CRenderTrav::renderOpaquePart()
{
    _LandscapeList.clear();
    _CurrentPassOpaque = true;

    CLodCharacterManager *crowds = Scene->getLodCharacterManager();
    if (crowds)
        crowds->beginRender(_Driver, CamPos);
    runOpaqueStep(&CTransform::traverseRender);
    _MeshBlockManager->flush(_Driver, Scene, this);
    if (crowds)
        crowds->endRender();
    if (CCoarseMeshManager *coarseMeshes = Scene->getCoarseMeshManager())
        coarseMeshes->flushRender(_Driver);
    renderShadowsAndLandscapes();

    if (Scene->isNextRenderProfiled())
        runOpaqueStep(&CTransform::profileRender);
}

void CRenderTrav::renderLandscapes()
{
    for (CLandscapeModel *landscape : _LandscapeList)
        if (!landscape->_DeletionPending)
            landscape->clipAndRenderLandscape();
}

void CRenderTrav::renderShadowsAndLandscapes()
{
    // The maps are made before the landscapes are drawn and projected after them. The observer is
    // told of the projection alone.
    _ShadowMapManager->generateShadowMaps(Scene);
    renderLandscapes();

    IDrawingObserver *observer = Scene->getDrawingObserver();
    if (observer)
        observer->beginDrawing();
    _ShadowMapManager->renderProject(Scene);
    if (observer)
        observer->endDrawing();
}

void CRenderTrav::fillWaterVertexBuffer()
{
    // A first walk counts the vertices, so that the buffer is sized once for all the models before
    // the second walk writes to it.
    uint32 numWantedVertices = 0;
    for (CWaterModel *model : _WaterModels.elements())
        numWantedVertices += model->getNumWantedVertices();

    if (numWantedVertices != 0)
    {
        CWaterModel::setupWaterVB(*_WaterVertexBuffer, numWantedVertices, *_Driver);
        CVertexBufferReadWrite vertices(*_WaterVertexBuffer);
        uint32 tri = 0;
        for (CWaterModel *model : _WaterModels.elements())
        {
            // Each model starts at the triangle where the one before it stopped. Two models that
            // want 6 and 9 vertices take tri from 0 to 2 to 5, and 5 * 3 is the 15 counted.
            tri = model->fillVB(vertices, tri, *_Driver);
            kvassert(tri <= numWantedVertices);
        }
        kvassert(tri * 3 == numWantedVertices);
    }
    clearWaterModelList();
}

void CRenderTrav::renderTransparentPart(uint32 parts)
{
    if (parts & RenderTransparent)
        fillWaterVertexBuffer();
    _CurrentPassOpaque = false;
    runTransparentStep(&CTransform::traverseRender, parts, _LayersRenderingOrder);
    if (Scene->isNextRenderProfiled())
        runTransparentStep(&CTransform::profileRender, parts, true);
}

} // namespace KV3D
