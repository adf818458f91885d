// Joining the root faces of a patch to those of its neighbours.

#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/landscape/zone.h"
#include "wyx/3d/tessellation/tess_face.h"

#include <algorithm>

namespace KV3D
{
namespace
{

uint32 checkedEdge(sint32 edge)
{
    kvassertAs(edge >= 0 && edge <= 3, "edge>=0 && edge<=3");
    return edge & 3;
}

/// Numbers the sides of the root faces in the order of the edges: Son0's right and left, then Son1's.
uint32 rootSideOf(const CPatch &patch, sint32 edge)
{
    return (checkedEdge(edge) + (patch.OrderS < patch.OrderT ? 1 : 0)) & 3;
}

/// Makes `bindFace` stand for the `count` smaller patches from number `first` on. `spare` has room for the stand-ins
/// below it.
void standInFor(CTessFace &bindFace, const CPatchBindInfo &bind, uint32 first, uint32 count, CTessFace *spare)
{
    const uint32 halfCount = count / 2;
    const auto standInForHalf = [&](uint32 half)
    {
        const uint32 start = first + half * halfCount;
        if (halfCount == 1)
        {
            bind.Next[start]->changeEdgeNeighbor(bind.Edge[start], &CTessFace::MultiBindFace);
            return bind.Next[start]->getRootFaceForEdge(bind.Edge[start]);
        }
        spare[half].FBase = &CTessFace::MultiBindFace;
        standInFor(spare[half], bind, start, halfCount, nullptr);
        return &spare[half];
    };
    bindFace.SonRight = standInForHalf(0);
    bindFace.SonLeft = standInForHalf(1);

    // Their edges run against ours, so the middle is where the last patch of the first half starts.
    const uint32 beforeMiddle = first + halfCount - 1;
    bindFace.VBase = bind.Next[beforeMiddle]->getRootVertexForEdge(bind.Edge[beforeMiddle]);
}

} // namespace

CTessFace *CPatch::getRootFaceForEdge(sint32 edge) const
{
    return rootSideOf(*this, edge) < 2 ? Son0 : Son1;
}

CTessVertex *CPatch::getRootVertexForEdge(sint32 edge) const
{
    return BaseVertices[checkedEdge(edge)];
}

void CPatch::changeEdgeNeighbor(sint32 edge, CTessFace *neighbor)
{
    CTessFace &root = *getRootFaceForEdge(edge);
    (rootSideOf(*this, edge) & 1 ? root.FLeft : root.FRight) = neighbor;
}

CTessFace *CPatch::linkTessFaceWithEdge(const CUV &uv0, const CUV &uv1, CTessFace *linkTo)
{
    kvassert(Son0 && Son1);
    CTessFace *const found = Son0->linkTessFaceWithEdge(uv0, uv1, linkTo);
    return found ? found : Son1->linkTessFaceWithEdge(uv0, uv1, linkTo);
}

void CPatch::getBindNeighbor(uint32 edge, CPatchBindInfo &bindInfo) const
{
    kvassertAs(edge < 4, "edge<4");
    bindInfo = edge < 4 ? _Edges[edge].Bind : CPatchBindInfo();
}

void CPatch::checkUnbound() const
{
    kvassert(Son0 && Son1);
    kvassert(Son0->isLeaf() && Son1->isLeaf());
    kvassertAs(!Son0->FLeft, "Son0->FLeft == NULL");
    kvassertAs(!Son0->FRight, "Son0->FRight == NULL");
    kvassertAs(!Son1->FLeft, "Son1->FLeft == NULL");
    kvassertAs(!Son1->FRight, "Son1->FRight == NULL");
}

void CPatch::bind(const CPatchBindInfo edges[4], bool rebind)
{
    checkUnbound();
    for (uint32 edge = 0; edge < 4; ++edge)
        resolveEdge(edge, edges[edge].Zone);

    // The noise at a corner depends on the neighbours.
    if (!rebind)
    {
        placeBaseVertices();
        Son0->computeSplitCenter();
        Son1->computeSplitCenter();
    }
    else if (_HasRenderData)
        for (const CTessFarVertex &corner : BaseFarVertices)
            checkFillVertexVBFar(&corner);

    // No link to these is left when the binds have been followed.
    CTessFace bindFaces[4][3];
    for (uint32 edge = 0; edge < 4; ++edge)
        linkEdge(edge, edges[edge], rebind, bindFaces[edge]);
    Son0->followBinds();
    Son1->followBinds();
}

void CPatch::resolveEdge(uint32 edge, CZone *neighborZone)
{
    CEdge &resolved = _Edges[edge] = {};
    if (!neighborZone)
        return;
    Zone->buildBindInfo(PatchId, edge, neighborZone, resolved.Bind);
    resolved.Locator.build(this, edge, resolved.Bind);
}

void CPatch::linkEdge(uint32 edge, const CPatchBindInfo &bind, bool rebind, CTessFace bindFaces[3])
{
    switch (bind.NPatchs)
    {
    case 0:
        break;
    case 1:
        changeEdgeNeighbor(edge, bind.Next[0]->getRootFaceForEdge(bind.Edge[0]));
        bind.Next[0]->changeEdgeNeighbor(bind.Edge[0], getRootFaceForEdge(edge));
        break;
    case 2:
    case 4:
        changeEdgeNeighbor(edge, &bindFaces[0]);
        bindFaces[0].FBase = getRootFaceForEdge(edge);
        standInFor(bindFaces[0], bind, 0, bind.NPatchs, bindFaces + 1);
        break;
    case CPatchInfo::CBindInfo::PartOfLargerEdge:
        linkToLargerEdge(edge, rebind);
        break;
    default:
        kvassertAs(false,
                   "bind.NPatchs==0 || bind.NPatchs==1 || bind.NPatchs==2 || bind.NPatchs==4 || bind.NPatchs==5");
    }
}

void CPatch::linkToLargerEdge(uint32 edge, bool rebind)
{
    const CPatchBindInfo &bindInfo = _Edges[edge].Bind;
    kvassertAs(bindInfo.Zone && bindInfo.NPatchs == 1, "bindInfo.Zone!=NULL && bindInfo.NPatchs==1");
    CPatch &larger = *bindInfo.Next[0];

    // A larger patch that is not bound yet will make the link itself.
    const bool largerIsBound = larger.getEdgeLocator(bindInfo.Edge[0]);
    kvassertAs(largerIsBound || !rebind, "bind.Next[0]->_BindZoneNeighbor[bind.Edge[0]]");
    if (!largerIsBound)
        return;

    const auto onLarger = [&](float fraction)
    { return larger.fromTileSpace(_Edges[edge].Locator.NeighborBases[0].mapUV(getEdgePoint(edge, fraction))); };
    CTessFace *const faceNeighbor = larger.linkTessFaceWithEdge(onLarger(0), onLarger(1), getRootFaceForEdge(edge));
    kvassert(faceNeighbor);
    changeEdgeNeighbor(edge, faceNeighbor);
}

void CPatch::unbind()
{
    kvassert(Son0 && Son1);
    Son0->unbind();
    Son1->unbind();
    Son0->mergeSubtree();
    Son1->mergeSubtree();
    checkUnbound();
    std::ranges::fill(_Edges, CEdge());
}

} // namespace KV3D
