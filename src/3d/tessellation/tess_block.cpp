/*
 * Turns a block's lists of faces into index arrays, one per far layer and one per tile material
 * and pass, and keeps the block's bounds for culling. The arrays come from a pool that sorts them
 * by power-of-two capacity; each begins with its triangle count, followed by three vertex indices
 * per triangle. Queueing a block for rebuild gives its arrays back, so that they can be created
 * anew from the lists. Points must be added before the sphere is updated, and the sphere updated
 * before either clip test reads it.
 */
#include "wyx/3d/tessellation/tess_block.h"

#include "wyx/3d/landscape/landscape_vegetable_block.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/misc/container/slot_poisoning.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <utility>

namespace KV3D
{
namespace
{

std::array<sint32, 3> indexesOf(const CTessFaceRender &face, TLandscapeLayer layer)
{
    const auto index = layer == TLandscapeLayer::Far0 ? &CTessFarVertex::Far0Index : &CTessFarVertex::Far1Index;
    return {face.FVBase->*index, face.FVLeft->*index, face.FVRight->*index};
}

// A tile vertex carries one index whatever the layer, which is taken only so that the same
// template can fill every kind of vector.
std::array<sint32, 3> indexesOf(const CTileFace &face, TLandscapeLayer)
{
    return {face.V[IdUvBase]->VBIndex, face.V[IdUvLeft]->VBIndex, face.V[IdUvRight]->VBIndex};
}

/// What the assertions on the face vector of a layer say when it is there too early, or missing.
struct CVectorAssertions
{
    const char *Built;
    const char *Missing;
};

CVectorAssertions assertionsOf(TLandscapeLayer layer)
{
    switch (layer)
    {
    case TLandscapeLayer::Far0:
        return {"Far0FaceVector==NULL", "Far0FaceVector!=NULL"};
    case TLandscapeLayer::Far1:
        return {"Far1FaceVector==NULL", "Far1FaceVector!=NULL"};
    default:
        return {"faceVector==NULL", "faceVector!=NULL"};
    }
}

template <class Face>
void fillFaceVector(const CTessList<Face> &faces, uint32 *faceVector, TLandscapeLayer layer)
{
    kvassertAs(faceVector || faces.empty(), assertionsOf(layer).Missing);
    if (!faceVector)
        return;
    // Slot 0 holds the triangle count, so the pointer advances before each write: two faces fill
    // slots 1 to 6.
    for (const Face *face : faces)
        for (const sint32 index : indexesOf(*face, layer))
            *++faceVector = index;
}

/// Visits each list of faces that the layer draws, with its face vector.
template <class Visit>
void forEachFaceList(CTessBlock &block, TLandscapeLayer layer, Visit visit)
{
    // Both far layers draw the same faces and differ in the vertex index taken. The vector goes to
    // the visitor by reference, so that creating and deleting can replace it.
    if (layer != TLandscapeLayer::Tile)
        return visit(block.FarFaces, layer == TLandscapeLayer::Far0 ? block.Far0FaceVector : block.Far1FaceVector);
    for (CTileMaterial *material : block.TileMaterials)
        for (uint32 pass = 0; material && pass < NumTileFacePasses; ++pass)
            visit(material->PassFaceLists[pass], material->PassFaceVectors[pass]);
}

} // namespace

CFaceVectorPool::~CFaceVectorPool()
{
    // The heap may hand the arrays' bytes to anyone, who must find them usable.
    for (uint32 sizeClass = 0; sizeClass < _FreeLists.size(); ++sizeClass)
        for (uint32 *faceVector : _FreeLists[sizeClass])
            KVMISC::unpoisonSlot(faceVector, getVectorBytes(sizeClass));
}

std::size_t CFaceVectorPool::getVectorBytes(uint32 sizeClass)
{
    // One slot for the count and three per triangle: size class 2 has room for 4 triangles in 13
    // slots.
    return (1 + (size_t(3) << sizeClass)) * sizeof(uint32);
}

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
    KVMISC::unpoisonSlot(faceVector, getVectorBytes(sizeClass));
    faceVector[0] = numTri;
    return faceVector;
}

void CFaceVectorPool::releaseVector(uint32 *faceVector)
{
    // The count must be read before the poisoning, and still be the one set at allocation, or the
    // vector would join the wrong free list.
    const uint32 sizeClass = KVMISC::getPowerOf2(faceVector[0]);
    _FreeLists[sizeClass].push_back(faceVector);
    // Nobody's to read until it is handed out again.
    KVMISC::poisonSlot(faceVector, getVectorBytes(sizeClass));
}

CTessBlock::CTessBlock() = default;

CTessBlock::~CTessBlock()
{
    unqueue();
    kvassertAs(LightMapRefCount == 0, "LightMapRefCount==0");
}

void CTessBlock::releaseVegetableBlock()
{
    Vegetation.reset();
}

void CTessBlock::addPoint(const CVector &point)
{
    // The first point replaces whatever the box held; later ones only grow it.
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

// A sphere that straddles the limits sets neither flag, and neither is cleared here. With
// tileDistNear 50, farTransition 10 and radius 20, a distance above 70 sets the first and one
// below 20 the second.
void CTessBlock::clipTileDistance(const CVector &eye, float tileDistNear, float farTransition)
{
    const float distance = (Sphere.Center - eye).norm();
    if (tileDistNear < distance - Sphere.Radius)
        BeyondTileDist = true;
    else if (tileDistNear - farTransition > distance + Sphere.Radius)
        InsideTileDist = true;
}

void CTessBlock::createFaceVector(TLandscapeLayer layer, CFaceVectorPool &pool)
{
    forEachFaceList(*this, layer,
                    [&](const auto &faces, uint32 *&faceVector)
                    {
                        kvassertAs(!faceVector, assertionsOf(layer).Built);
                        faceVector = faces.empty() ? nullptr : pool.allocateVector(faces.size());
                        fillFaceVector(faces, faceVector, layer);
                    });
}

void CTessBlock::refillFaceVector(TLandscapeLayer layer)
{
    // Rewrites the indices in place and leaves the count alone, so the lists must hold as many
    // faces as when the vectors were created.
    forEachFaceList(*this, layer, [=](const auto &faces, uint32 *vector) { fillFaceVector(faces, vector, layer); });
}

void CTessBlock::deleteFaceVector(TLandscapeLayer layer, CFaceVectorPool &pool)
{
    forEachFaceList(*this, layer,
                    [&](const auto &, uint32 *&faceVector)
                    {
                        if (faceVector)
                            pool.releaseVector(std::exchange(faceVector, nullptr));
                    });
}

void CTessBlock::queueForRebuild(CTessBlock &root, CFaceVectorPool &pool)
{
    // The root precedes every queued block, so a previous link means that this one is queued
    // already.
    if (_PrevModified)
        return;
    _PrevModified = &root;
    _NextModified = std::exchange(root._NextModified, this);
    if (_NextModified)
        _NextModified->_PrevModified = this;

    for (const TLandscapeLayer layer : LandscapeLayers)
        deleteFaceVector(layer, pool);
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
