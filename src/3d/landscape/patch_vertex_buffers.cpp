// The places of a patch's vertices in the landscape's buffers, and what is written there.
//
// A vertex has a place in a layer exactly while the patch is in view and draws the vertex's block in that layer.
// Nothing is written to a buffer that was reallocated, because the next frame refills all of it.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/3d/tessellation/landscape_globals.h"

#include <algorithm>
#include <cstring>

using namespace KVMISC;

namespace KV3D
{
namespace
{

using TGlobals = CLandscapeGlobals;

constexpr TLandscapeLayer FarLayers[] = {TLandscapeLayer::Far0, TLandscapeLayer::Far1};

// The deduced return type keeps the constness of vertex. Anything but Far0 selects Far1Index, so
// the Tile layer must not be passed.
template <class Vertex>
auto &indexIn(Vertex &vertex, TLandscapeLayer farLayer)
{
    return farLayer == TLandscapeLayer::Far0 ? vertex.Far0Index : vertex.Far1Index;
}

// An allocation overwrites index without looking at it, so a vertex that already has a place must
// be freed first or that place is lost.
void updateIndex(sint32 &index, CLandscapeVBAllocator &allocator, bool alloc)
{
    if (alloc)
        index = static_cast<sint32>(allocator.allocateVertex());
    else
        allocator.deleteVertex(index);
}

/// One vertex of a locked buffer.
class CVertexWriter
{
public:
    // The index must come from an allocation, as a negative one would wrap to a huge offset. The
    // writer refers to info, which has to outlive it.
    CVertexWriter(const CLandscapeVBInfo &info, sint32 index) : _Info(info), _Offset(size_t(index) * info.VertexSize) {}

    /// `first` is the address of that value in vertex 0.
    template <class Value>
    void write(uint8 *first, const Value &value) const
    {
        // Copying bytes asks nothing of the alignment of the address inside the vertex.
        std::memcpy(first + _Offset, &value, sizeof value);
    }

    void writePosition(const CTessVertex &vertex) const
    {
        // Without geomorph fields in the buffer, it takes the position already blended on the CPU,
        // relative to the model position. Otherwise both ends of the morph are stored, as a start
        // and a delta.
        if (!_Info.GeomInfoPointer)
            return write(_Info.VertexCoordPointer, vertex.CurrentPos - TGlobals::PZBModelPosition);
        write(_Info.VertexCoordPointer, vertex.StartPos);
        write(_Info.GeomInfoPointer, CUV(vertex.LargestFaceSize * TGlobals::OOErrorThreshold, vertex.MaxNearLimit));
        write(_Info.DeltaPosPointer, vertex.EndPos - vertex.StartPos);
    }

private:
    const CLandscapeVBInfo &_Info;
    size_t _Offset;
};

} // namespace

// Asked before each write to a buffer. An unlocked buffer is a caller's error, but where the
// assertion lets it pass, the answer is still false and nothing is written.
bool CPatch::canFillVB(TLandscapeLayer layer) const
{
    const CLandscapeVBAllocator &allocator = _Landscape->getVBAllocator(layer);
    if (!drawsLayer(layer) || allocator.reallocationOccurs())
        return false;
    kvassert(allocator.bufferLocked());
    return allocator.bufferLocked();
}

// Does not ask whether the patch is in view or draws the block, so the caller must use it only
// when that state changes, once in each direction.
void CPatch::updateVBAlloc(CTessBlock &block, TLandscapeLayer layer, bool alloc)
{
    CLandscapeVBAllocator &allocator = _Landscape->getVBAllocator(layer);
    if (layer == TLandscapeLayer::Tile)
        for (CTessNearVertex *vertex : block.NearVertexList)
            updateIndex(vertex->VBIndex, allocator, alloc);
    else
        for (CTessFarVertex *vertex : block.FarVerts)
            updateIndex(indexIn(*vertex, layer), allocator, alloc);
}

CUV CPatch::getFarDLMUv(const CTessFarVertex &vertex) const
{
    // CTextureDLM makes its last texel black, and (1, 1) addresses that corner, so a patch without
    // a lightmap context gets no light from it.
    constexpr CUV BlackTexel(1, 1);
    return _DLMContext ? _DLMContext->mapUV(vertex.Coord.toUV()) : BlackTexel;
}

void CPatch::fillFarVertexVB(const CTessFarVertex &vertex, TLandscapeLayer layer) const
{
    const bool isFar1 = layer == TLandscapeLayer::Far1;
    const CLandscapeFarVBInfo &info = _Landscape->getVBAllocator(layer).getFarInfo();
    const CVertexWriter writer(info, indexIn(vertex, layer));
    writer.writePosition(*vertex.SourceVertex);
    writer.write(info.TexCoordPointer0, (isFar1 ? _Far1Image : _Far0Image).Mapping.map(vertex.Coord.toUV()));
    writer.write(info.TexCoordPointer1, getFarDLMUv(vertex));
    // Far1 vertices carry their fade in one of two forms: a colour, which starts opaque here and
    // gets its alpha in fillBlockPositions, or the two transition values. Far0 has neither.
    if (isFar1 && info.ColorPointer)
        writer.write(info.ColorPointer, CRGBA::White);
    else if (isFar1)
        writer.write(info.TransitionPointer, CUV(TransitionSqrMin, OOTransitionSqrDelta));
}

void CPatch::fillTileVertexVB(const CTessNearVertex &vertex) const
{
    const CLandscapeTileVBInfo &info = _Landscape->getVBAllocator(TLandscapeLayer::Tile).getTileInfo();
    const CVertexWriter writer(info, vertex.VBIndex);
    writer.writePosition(*vertex.SourceVertex);
    writer.write(info.TexCoordPointer0, vertex.Uv0);
    writer.write(info.TexCoordPointer1, vertex.Uv1);
    writer.write(info.TexCoordPointer2, vertex.Uv2);
}

void CPatch::fillBlockVB(const CTessBlock &block, TLandscapeLayer layer) const
{
    // Checked for each block, so callers such as fillVB need no check of their own.
    if (!canFillVB(layer))
        return;
    if (layer == TLandscapeLayer::Tile)
        for (const CTessNearVertex *vertex : block.NearVertexList)
            fillTileVertexVB(*vertex);
    else
        for (const CTessFarVertex *vertex : block.FarVerts)
            fillFarVertexVB(*vertex, layer);
}

void CPatch::fillVB(TLandscapeLayer layer) const
{
    forEachDrawnBlock(*this, layer, [&](const CTessBlock &block) { fillBlockVB(block, layer); });
}

void CPatch::fillVBIfVisible() const
{
    if (!isRenderClipped())
        for (const TLandscapeLayer layer : LandscapeLayers)
            fillVB(layer);
}

// Rewrites just the lightmap coordinates and leaves positions and other coordinates as they are.
// It writes through CVertexWriter directly, so it has to repeat the view and buffer checks that
// the fill methods make.
void CPatch::fillVBFarsDLMUvOnly() const
{
    for (const TLandscapeLayer layer : FarLayers)
    {
        if (isRenderClipped() || !canFillVB(layer))
            continue;
        const CLandscapeFarVBInfo &info = _Landscape->getVBAllocator(layer).getFarInfo();
        forEachDrawnBlock(
            *this, layer,
            [&](const CTessBlock &block)
            {
                for (const CTessFarVertex *vertex : block.FarVerts)
                    CVertexWriter(info, indexIn(*vertex, layer)).write(info.TexCoordPointer1, getFarDLMUv(*vertex));
            });
    }
}

// The create, fill and delete checks below share this test. If its answer changes while vertices
// exist, the places of the whole block must be updated through updateVBAlloc, or creation and
// deletion no longer pair up.
bool CPatch::holdsVertices(const CTessBlock &block, TLandscapeLayer layer) const
{
    return drawsBlock(block, layer) && !isRenderClipped();
}

// A block can be drawn in both far layers at once, so the vertex may get two places, each with its
// own index.
void CPatch::checkCreateVertexVBFar(CTessFarVertex *vertex) const
{
    for (const TLandscapeLayer layer : FarLayers)
        if (holdsVertices(*vertex->Block, layer))
            updateIndex(indexIn(*vertex, layer), _Landscape->getVBAllocator(layer), true);
}

void CPatch::checkFillVertexVBFar(const CTessFarVertex *vertex) const
{
    // Having a place is not enough: the allocation may have caused a reallocation, and then
    // canFillVB refuses the write.
    for (const TLandscapeLayer layer : FarLayers)
        if (holdsVertices(*vertex->Block, layer) && canFillVB(layer))
            fillFarVertexVB(*vertex, layer);
}

// Must run while vertex still points to its block and before the block's drawn state changes,
// since both decide which places are freed.
void CPatch::checkDeleteVertexVBFar(CTessFarVertex *vertex) const
{
    for (const TLandscapeLayer layer : FarLayers)
        if (holdsVertices(*vertex->Block, layer))
            updateIndex(indexIn(*vertex, layer), _Landscape->getVBAllocator(layer), false);
}

void CPatch::checkCreateVertexVBNear(CTessNearVertex *vertex) const
{
    if (holdsVertices(*vertex->Block, TLandscapeLayer::Tile))
        updateIndex(vertex->VBIndex, _Landscape->getVBAllocator(TLandscapeLayer::Tile), true);
}

// Near vertices exist for the Tile layer alone, so there is one index and no loop over layers.
void CPatch::checkFillVertexVBNear(const CTessNearVertex *vertex) const
{
    if (holdsVertices(*vertex->Block, TLandscapeLayer::Tile) && canFillVB(TLandscapeLayer::Tile))
        fillTileVertexVB(*vertex);
}

void CPatch::checkDeleteVertexVBNear(CTessNearVertex *vertex) const
{
    if (holdsVertices(*vertex->Block, TLandscapeLayer::Tile))
        updateIndex(vertex->VBIndex, _Landscape->getVBAllocator(TLandscapeLayer::Tile), false);
}

// Blends the positions on the CPU, then writes them to each layer that can be filled. The blend
// must come first, because writePosition and the alpha both read CurrentPos.
void CPatch::computeSoftwareGeomorphAndAlpha()
{
    if (isRenderClipped())
        return;

    // Every vertex of the patch has a far vertex, whatever is drawn.
    const auto geomorph = [](const CTessBlock &block)
    {
        if (!block.OutOfView)
            for (const CTessFarVertex *vertex : block.FarVerts)
                vertex->SourceVertex->computeGeomorphPos();
    };
    // The master block is held apart from TessBlocks and needs its own call.
    geomorph(MasterBlock);
    std::ranges::for_each(TessBlocks, geomorph);

    for (const TLandscapeLayer layer : LandscapeLayers)
        if (canFillVB(layer))
            forEachDrawnBlock(*this, layer, [&](const CTessBlock &block) { fillBlockPositions(block, layer); });
}

// Leaves the buffer check to the caller, which makes it once for the layer instead of once for
// each block.
void CPatch::fillBlockPositions(const CTessBlock &block, TLandscapeLayer layer) const
{
    const CLandscapeVBAllocator &allocator = _Landscape->getVBAllocator(layer);
    if (layer == TLandscapeLayer::Tile)
    {
        for (const CTessNearVertex *vertex : block.NearVertexList)
            CVertexWriter(allocator.getTileInfo(), vertex->VBIndex).writePosition(*vertex->SourceVertex);
        return;
    }

    for (const CTessFarVertex *vertex : block.FarVerts)
    {
        const CVertexWriter writer(allocator.getFarInfo(), indexIn(*vertex, layer));
        writer.writePosition(*vertex->SourceVertex);
        if (layer != TLandscapeLayer::Far1)
            continue;
        const float sqrDist = (vertex->SourceVertex->CurrentPos - TGlobals::RefineCenter).squaredNorm();
        // Alpha is 0 at TransitionSqrMin and grows with the squared distance. Where the scaled
        // distance is 0.5, 127.5 is floored to 127.
        const uint8 alpha = floorToByte(255 * ((sqrDist - TransitionSqrMin) * OOTransitionSqrDelta));
        writer.write(allocator.getFarInfo().ColorPointer, CRGBA(255, 255, 255, alpha));
    }
}

} // namespace KV3D
