#include "wyx/3d/tessellation/tess_block.h"

#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <utility>

namespace KV3D
{
namespace
{

template <class Face>
uint32 *allocateFor(const CTessList<Face> &faces, CFaceVectorPool &pool)
{
    return faces.empty() ? nullptr : pool.allocateVector(faces.size());
}

void giveBack(uint32 *&faceVector, CFaceVectorPool &pool)
{
    if (faceVector)
        pool.releaseVector(std::exchange(faceVector, nullptr));
}

void fillFarVector(uint32 *faceVector, const CTessList<CTessFace> &faces, sint32 CTessFarVertex::*index)
{
    if (!faceVector)
        return;
    for (const CTessFace *face : faces)
        for (const CTessFarVertex *vertex : {face->FVBase, face->FVLeft, face->FVRight})
            *++faceVector = vertex->*index;
}

void fillTileVector(const CTessList<CTileFace> &faces, uint32 *faceVector)
{
    kvassertAs(faceVector || faces.empty(), "faceVector!=NULL");
    if (!faceVector)
        return;
    for (const CTileFace *face : faces)
        for (const CTessNearVertex *vertex : face->V)
            *++faceVector = vertex->VBIndex;
}

/// Visits the face list and the face vector of each pass of each tile.
template <class Visit>
void forEachTilePass(const CTessBlock &block, Visit visit)
{
    for (CTileMaterial *material : block.TileMaterials)
        for (uint32 pass = 0; material && pass < NumTileFacePasses; ++pass)
            visit(material->PassFaceLists[pass], material->PassFaceVectors[pass]);
}

} // namespace

uint32 *CFaceVectorPool::allocateVector(uint32 numTri)
{
    const uint32 sizeClass = KVMISC::getPowerOf2(numTri);
    std::vector<uint32 *> &freeList = _FreeLists[sizeClass];
    if (freeList.empty())
    {
        _Arrays.push_back(std::make_unique<uint32[]>(1 + (size_t(3) << sizeClass)));
        freeList.push_back(_Arrays.back().get());
    }
    uint32 *const faceVector = freeList.back();
    freeList.pop_back();
    faceVector[0] = numTri;
    return faceVector;
}

void CFaceVectorPool::releaseVector(uint32 *faceVector)
{
    _FreeLists[KVMISC::getPowerOf2(faceVector[0])].push_back(faceVector);
}

CTessBlock::~CTessBlock()
{
    unqueue();
    kvassertAs(LightMapRefCount == 0, "LightMapRefCount==0");
}

void CTessBlock::addPoint(const CVector &point)
{
    if (std::exchange(BoxEmpty, false))
        Box.setFromMinMax(point, point);
    else if (!Box.include(point))
        Box.extend(point);
}

void CTessBlock::updateSphere()
{
    Sphere = {Box.getCenter(), Box.getRadius()};
}

void CTessBlock::clip()
{
    OutOfView = std::ranges::any_of(CLandscapeGlobals::ClipPlanes,
                                    [this](const CPlane &plane) { return !Sphere.clipBack(plane); });
}

void CTessBlock::clipTileDistance(const CVector &eye, float tileDistNear, float farTransition)
{
    const float distance = (Sphere.Center - eye).norm();
    if (tileDistNear < distance - Sphere.Radius)
        BeyondTileDist = true;
    else if (tileDistNear - farTransition > distance + Sphere.Radius)
        InsideTileDist = true;
}

void CTessBlock::createFaceVectorFar0(CFaceVectorPool &pool)
{
    kvassertAs(!Far0FaceVector, "Far0FaceVector==NULL");
    Far0FaceVector = allocateFor(FarFaces, pool);
    refillFaceVectorFar0();
}

void CTessBlock::refillFaceVectorFar0()
{
    kvassertAs(Far0FaceVector || FarFaces.empty(), "Far0FaceVector!=NULL");
    fillFarVector(Far0FaceVector, FarFaces, &CTessFarVertex::Far0Index);
}

void CTessBlock::deleteFaceVectorFar0(CFaceVectorPool &pool)
{
    giveBack(Far0FaceVector, pool);
}

void CTessBlock::createFaceVectorFar1(CFaceVectorPool &pool)
{
    kvassertAs(!Far1FaceVector, "Far1FaceVector==NULL");
    Far1FaceVector = allocateFor(FarFaces, pool);
    refillFaceVectorFar1();
}

void CTessBlock::refillFaceVectorFar1()
{
    kvassertAs(Far1FaceVector || FarFaces.empty(), "Far1FaceVector!=NULL");
    fillFarVector(Far1FaceVector, FarFaces, &CTessFarVertex::Far1Index);
}

void CTessBlock::deleteFaceVectorFar1(CFaceVectorPool &pool)
{
    giveBack(Far1FaceVector, pool);
}

void CTessBlock::createFaceVectorTile(CFaceVectorPool &pool)
{
    forEachTilePass(*this, [&](const CTessList<CTileFace> &faces, uint32 *&faceVector)
                    { faceVector = allocateFor(faces, pool); });
    refillFaceVectorTile();
}

void CTessBlock::refillFaceVectorTile()
{
    forEachTilePass(*this, fillTileVector);
}

void CTessBlock::deleteFaceVectorTile(CFaceVectorPool &pool)
{
    forEachTilePass(*this, [&](const CTessList<CTileFace> &, uint32 *&faceVector) { giveBack(faceVector, pool); });
}

void CTessBlock::queueForRebuild(CTessBlock &root, CFaceVectorPool &pool)
{
    if (_PrevModified)
        return;
    _PrevModified = &root;
    _NextModified = std::exchange(root._NextModified, this);
    if (_NextModified)
        _NextModified->_PrevModified = this;

    deleteFaceVectorFar0(pool);
    deleteFaceVectorFar1(pool);
    deleteFaceVectorTile(pool);
}

void CTessBlock::unqueue()
{
    if (_PrevModified)
        _PrevModified->_NextModified = _NextModified;
    if (_NextModified)
        _NextModified->_PrevModified = _PrevModified;
    _PrevModified = _NextModified = nullptr;
}

} // namespace KV3D
