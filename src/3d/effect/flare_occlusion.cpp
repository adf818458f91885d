/*
 * Measures how much of a flare can be seen, with occlusion queries that are put in one frame and
 * read in a later one. Each view keeps two sets of queries, which change places as frames go by:
 * the newest is filled while the oldest is read. A flare with a test mesh draws it twice, with and
 * without the depth test, and compares the counts. One without a mesh is handed to the scene, and
 * its test is a single point. The colour mask is saved before a test and put back after it.
 */
#include "fixed_pipeline.h"
#include "wyx/3d/driver/occlusion_query.h"
#include "wyx/3d/effect/flare_model.h"
#include "wyx/3d/effect/flare_shape.h"
#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/scene/camera.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

namespace
{

/// Shared by all flares.
struct CTestResources
{
    CMaterial DepthTested;
    CMaterial Untested;
    CVertexBuffer Point{"CFlareModel::_OcclusionQueryVB"};

    CTestResources()
    {
        DepthTested.initUnlit();
        DepthTested.setZWrite(false);
        // Copied once depth writing is off, so that neither material writes depth and the two
        // differ only in the depth function.
        Untested = DepthTested;
        Untested.setZFunc(CMaterial::TZFunc::Always);

        Point.setVertexFormat(CVertexBuffer::PositionFlag);
        Point.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
        Point.setNumVertices(1);
    }
};

CTestResources &getTestResources()
{
    // Built on the first call and not at program start, then kept for later tests.
    static CTestResources resources;
    return resources;
}

/// False when there is no query and the driver gives none.
bool ensureQuery(IOcclusionQueryObject *&query, IDriver &drv)
{
    if (!query)
    {
        kvassert(drv.supportOcclusionQuery());
        query = drv.newOcclusionQuery();
    }
    return query != nullptr;
}

/// The share of a test mesh that was seen, once the driver has counted the whole of it.
std::optional<float> getVisibleShare(IOcclusionQueryObject &seen, IOcclusionQueryObject &whole)
{
    // Only the whole count is asked for here, because the caller has already had an answer from
    // the other query.
    if (whole.getOcclusionResult() == IOcclusionQueryObject::Pending)
        return std::nullopt;
    const uint32 seenCount = seen.getVisibleSampleCount();
    const uint32 wholeCount = whole.getVisibleSampleCount();
    // 25 samples out of 100 give 0.25. Equal counts, or a whole of 0, give 1, so there is no
    // division by zero and the share never passes 1.
    return seenCount < wholeCount ? static_cast<float>(seenCount) / static_cast<float>(wholeCount) : 1;
}

// Handing a buffer to the driver changes where it lives, but not what the mesh holds.

void activateVertices(const CMesh &mesh, IDriver &drv)
{
    drv.activeVertexBuffer(const_cast<CVertexBuffer &>(mesh.getVertexBuffer()));
}

// Sets no material and no vertex buffer; the caller must have done both. Three indexes make a
// triangle, so 12 of them draw 4.
void drawPassesBare(const CMesh &mesh, IDriver &drv)
{
    for (uint32 block = 0; block < mesh.getNbMatrixBlock(); ++block)
        for (uint32 pass = 0; pass < mesh.getNumRenderPasses(block); ++pass)
        {
            auto &indexes = const_cast<CIndexBuffer &>(mesh.getRenderPassIndexBuffer(block, pass));
            drv.setIndexBuffer(indexes);
            drv.drawIndexedTrianglesBare(0, indexes.getNumIndexes() / 3);
        }
}

void countSamples(const CMesh &mesh, IDriver &drv, CMaterial &material, IOcclusionQueryObject &query)
{
    drv.applyMaterial(material);
    query.begin();
    drawPassesBare(mesh, drv);
    query.end();
}

} // namespace

/// Reads the answer to the oldest question, if there is one, and puts this frame's question.
std::optional<float> CFlareModel::exchangeQueries(CView &view, IDriver &drv, sint64 frame)
{
    CMesh *mesh = getTestMesh();
    const CQueries oldest = view.Oldest;

    std::optional<float> visibility;
    // IntervalEnd is still the previous frame here. In a run that begins at frame 10, the query
    // put then is first read at 12: at 11 the interval still begins and ends at 10, and the oldest
    // set is not yet this run's.
    if (view.IntervalEnd + 1 == frame && view.IntervalEnd > view.IntervalBegin && oldest.Occlusion)
    {
        switch (oldest.Occlusion->getOcclusionResult())
        {
        case IOcclusionQueryObject::Pending:
            ++view.FramesWaiting;
            // Returns before the swap, so the same query is asked again next frame and no new one
            // is put over it. The raised counter lets updateIntensity catch up on the time.
            return std::nullopt;
        case IOcclusionQueryObject::Occluded:
            visibility = 0;
            break;
        case IOcclusionQueryObject::NotOccluded:
            // A single point is either seen or not, so without a mesh the visibility is 1.
            visibility = mesh && oldest.Draw ? getVisibleShare(*oldest.Occlusion, *oldest.Draw) : 1;
            break;
        }
    }

    // The set just read becomes the newest and its query objects are used again, while the set put
    // last frame becomes the oldest.
    std::swap(view.Newest, view.Oldest);
    if (mesh)
        occlusionTest(*mesh, drv);
    else
        getOwnerScene()->addFlareToTest(this);
    return visibility;
}

// Returns the colour mask it replaces, which must be handed to updateOcclusionQueryEnd once the
// points are drawn.
std::array<bool, 4> CFlareModel::updateOcclusionQueryBegin(IDriver *drv)
{
    kvassert(drv);
    const std::array<bool, 4> colorMask = drv->getColorWriteMask();
    useFixedPipeline(*drv);
    // The point is written in world coordinates, so no model matrix may move it.
    drv->setModelMatrix(CMatrix::Identity);
    drv->setColorWriteMask(false, false, false, false);
    return colorMask;
}

void CFlareModel::updateOcclusionQuery(IDriver *drv)
{
    kvassert(drv);
    kvassert(drv == _LastDrv);
    CView *view = getCurrentView();
    if (!view || !ensureQuery(view->Newest.Occlusion, *drv))
        return;

    CTestResources &resources = getTestResources();
    // The accessor is a temporary and is gone before the buffer is handed to the driver. The one
    // point is shared, so it is rewritten for each flare.
    CVertexBufferReadWrite(resources.Point).setVertexCoord(0, getWorldPos());
    drv->activeVertexBuffer(resources.Point);
    view->Newest.Occlusion->begin();
    drv->drawPoints(resources.DepthTested, 0, 1);
    view->Newest.Occlusion->end();
}

void CFlareModel::updateOcclusionQueryEnd(IDriver *drv, const std::array<bool, 4> &colorMask)
{
    drv->setColorWriteMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
}

void CFlareModel::occlusionTest(CMesh &mesh, IDriver &drv)
{
    CView *view = getCurrentView();
    // Both queries are needed, since the seen count means nothing without the whole one.
    if (!view || !ensureQuery(view->Newest.Occlusion, drv) || !ensureQuery(view->Newest.Draw, drv))
        return;

    // The view goes on with the mask it is drawn with, which may keep the frame's alpha.
    const std::array<bool, 4> colorMask = drv.getColorWriteMask();
    drv.setColorWriteMask(false, false, false, false);
    useFixedPipeline(drv);
    setupOcclusionMeshMatrix(drv, *getOwnerScene());
    activateVertices(mesh, drv);
    // The same triangles under the same matrix are counted twice, first those samples that pass
    // the depth test and then all of them, so that the ratio depends only on what lies in front.
    countSamples(mesh, drv, getTestResources().DepthTested, *view->Newest.Occlusion);
    countSamples(mesh, drv, getTestResources().Untested, *view->Newest.Draw);
    drv.setColorWriteMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
}

// Sets only the matrix and the buffers; the material and the colour mask are left to the caller.
void CFlareModel::renderOcclusionTestMesh(IDriver &drv)
{
    const CMesh *mesh = getTestMesh();
    if (!mesh)
        return;
    setupOcclusionMeshMatrix(drv, *getOwnerScene());
    activateVertices(*mesh, drv);
    drawPassesBare(*mesh, drv);
}

void CFlareModel::setupOcclusionMeshMatrix(IDriver &drv, const CScene &scene) const
{
    if (getFlareShape().getOcclusionMeshFollowsModel())
        return drv.setModelMatrix(getWorldMatrix());

    kvassert(scene.getCam());
    // The mesh takes the camera's orientation but the flare's position, so it keeps the same side
    // to the viewer as the camera turns. Without a camera it is left unrotated.
    CMatrix matrix = scene.getCam() ? scene.getCam()->getWorldMatrix() : CMatrix::Identity;
    matrix.setPos(getWorldPos());
    drv.setModelMatrix(matrix);
}

} // namespace KV3D
