/*
 * Decides whether the borders of a new tile join those already held by the tile set, and reports
 * the first mismatch as a TCheckResult. A full tile must first repeat against itself and then
 * match the base border of its bitmap kind. setBaseBorder stores that base for 128 tiles and
 * derives the 256 one from it. Transition tiles are compared with filled transitions that carry
 * the same border kind on the same or the opposite edge.
 */
#include "wyx/3d/tile/tile_set.h"

namespace KV3D
{

namespace
{

// Relies on the four edge results following checkTop in the order of TEdge. Left is edge 2, so it
// gives checkTop + 2, whose message names the left interface.
CTileSet::TCheckResult mismatchOf(CTileBorder::TEdge edge)
{
    return static_cast<CTileSet::TCheckResult>(CTileSet::checkTop + sint32{edge});
}

// Paired edges differ in their lowest bit, top 0 with bottom 1 and left 2 with right 3, so
// flipping that bit gives the facing edge.
CTileBorder::TEdge opposite(CTileBorder::TEdge edge)
{
    return static_cast<CTileBorder::TEdge>(edge ^ 1);
}

/// Whether a picture has the right size and joins a copy of itself.
CTileSet::TCheckResult checkRepeats(const CTileBorder &border, sint32 side, sint32 &pixel, sint32 &component)
{
    if (border.getWidth() != side || border.getHeight() != side)
        return CTileSet::checkBadSize;
    if (!CTileBorder::compare(border, border, CTileBorder::top, CTileBorder::bottom, pixel, component))
        return CTileSet::checkTopBottom;
    if (!CTileBorder::compare(border, border, CTileBorder::left, CTileBorder::right, pixel, component))
        return CTileSet::checkLeftRight;
    return CTileSet::checkOk;
}

CTileSet::TCheckResult checkAgainst(const CTileBorder &border, const CTileBorder &reference, sint32 &pixel,
                                    sint32 &component)
{
    if (!reference.isSet())
        return CTileSet::checkNeedFirst128;
    // Like edges are compared, top with top and so on. If the reference repeats, a tile with equal
    // edges can then stand on either side of it.
    for (const CTileBorder::TEdge edge : CTileBorder::Edges)
    {
        if (!CTileBorder::compare(border, reference, edge, edge, pixel, component))
            return mismatchOf(edge);
    }
    return CTileSet::checkOk;
}

} // namespace

const char *CTileSet::getCheckMessage(TCheckResult result)
{
    // The position in the array is the value of the result, so the texts must keep the order of
    // TCheckResult. A value past the end makes at() throw.
    static constexpr std::array messages = {"No error.",
                                            "Top interface is incompatible.",
                                            "Bottom interface is incompatible.",
                                            "Left interface is incompatible.",
                                            "Right interface is incompatible.",
                                            "Add first a 128x128 tile.",
                                            "Top and bottom interface not the same.",
                                            "Right and left interface not the same.",
                                            "Invalide bitmap size."};
    return messages.at(result);
}

void CTileSet::setBaseBorder(CTile::TBitmap kind, const CTileBorder &border)
{
    if (!checkColorKind(kind))
        return;
    _Border128[kind] = _Border256[kind] = border;
    // The 256 border starts as a copy of the 128 one and is then stretched, so setting a new base
    // replaces both together.
    _Border256[kind].doubleLength();
}

CTileSet::TCheckResult CTileSet::validateTile128(CTile::TBitmap kind, const CTileBorder &border, sint32 &pixel,
                                                 sint32 &component) const
{
    if (const TCheckResult result = checkRepeats(border, 128, pixel, component); result != checkOk)
        return result;
    return checkAgainst(border, _Border128.at(kind), pixel, component);
}

CTileSet::TCheckResult CTileSet::validateTile256(CTile::TBitmap kind, const CTileBorder &border, sint32 &pixel,
                                                 sint32 &component)
{
    if (const TCheckResult result = checkRepeats(border, 256, pixel, component); result != checkOk)
        return result;
    // A 256 tile may arrive when just the 128 base is known, so the larger base is derived here on
    // demand, which is why this method is not const. With neither base set, checkAgainst answers
    // checkNeedFirst128.
    if (!_Border256.at(kind).isSet() && _Border128[kind].isSet())
        setBaseBorder(kind, _Border128[kind]);
    return checkAgainst(border, _Border256[kind], pixel, component);
}

CTileSet::TCheckResult CTileSet::checkTileTransition(TTransition transition, CTile::TBitmap kind,
                                                     const CTileBorder &border, sint32 &indexError, sint32 &pixel,
                                                     sint32 &component) const
{
    indexError = notfound;
    if (!checkTransitionIndex(transition))
        return checkBadSize;

    for (const CTileBorder::TEdge edge : CTileBorder::Edges)
    {
        const TBorderKind edgeKind = getEdgeKind(transition, edge);
        // A border kind can be shared with a neighbour's same edge or its opposite edge. For the
        // left edge of transition 0, of kind 1, the second pass looks for kind 1 on the right,
        // which transition 2 has if it is filled.
        for (const CTileBorder::TEdge otherEdge : {edge, opposite(edge)})
        {
            std::array pattern = {anyBorder, anyBorder, anyBorder, anyBorder};
            pattern[otherEdge] = edgeKind;
            indexError = findFilledTransition(pattern[0], pattern[1], pattern[2], pattern[3], transition, kind);
            if (indexError != notfound &&
                !CTileBorder::compare(border, _BorderTransition[indexError][kind], edge, otherEdge, pixel, component))
                return mismatchOf(edge);
        }

        // Past this point a failure concerns the tile's own alpha, so no other transition may be
        // left named in indexError.
        indexError = notfound;
        if (edgeKind == 0 && !CTileBorder::allAlphaSet(border, edge, pixel, component))
            return mismatchOf(edge);
    }
    return checkOk;
}

} // namespace KV3D
