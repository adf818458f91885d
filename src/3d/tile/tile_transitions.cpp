/*
 * Describes the transitions by the border kinds on their four edges and answers searches over that
 * table. The kind helpers turn one kind into its complement or its inverse, and the transition
 * helpers apply them to a whole row, then look up the row that results. Searches run from first to
 * last and return the lowest match, or notfound. Only findFilledTransition depends on the state of
 * a tile set; the rest work from the constant table.
 */
#include "wyx/3d/tile/tile_set.h"

#include "wyx/misc/log/debug.h"

namespace KV3D
{

namespace
{

/// The border kinds of each transition: top, bottom, left, right.
constexpr CTileSet::TBorderKind TransitionTable[CTileSet::count][CTileBorder::EdgeCount] = {
    {5, 0, 1, 1}, {1, 0, 1, 0}, {5, 1, 5, 1}, {2, 2, 0, 5}, {2, 0, 0, 1}, {5, 2, 1, 5}, // 0 to 5
    {5, 0, 3, 3}, {5, 4, 3, 5}, {0, 4, 0, 4}, {4, 4, 0, 5}, {4, 5, 4, 5}, {0, 3, 4, 0}, // 6 to 11
    {5, 0, 1, 3}, {5, 0, 3, 1}, {1, 0, 3, 0}, {2, 4, 0, 5}, {4, 2, 0, 5}, {0, 3, 2, 0}, // 12 to 17
    {4, 5, 2, 5}, {5, 1, 5, 3}, {0, 4, 0, 2}, {1, 5, 5, 4}, {5, 4, 1, 5}, {0, 1, 4, 0}, // 18 to 23
    {0, 5, 2, 2}, {0, 2, 0, 2}, {2, 5, 2, 5}, {1, 1, 5, 0}, {0, 1, 2, 0}, {1, 5, 5, 2}, // 24 to 29
    {0, 5, 4, 4}, {3, 5, 5, 4}, {3, 0, 3, 0}, {3, 3, 5, 0}, {5, 3, 5, 3}, {4, 0, 0, 3}, // 30 to 35
    {0, 5, 4, 2}, {0, 5, 2, 4}, {4, 0, 0, 1}, {3, 1, 5, 0}, {1, 3, 5, 0}, {0, 2, 0, 4}, // 36 to 41
    {5, 3, 5, 1}, {2, 5, 4, 5}, {3, 0, 1, 0}, {5, 2, 3, 5}, {3, 5, 5, 2}, {2, 0, 0, 3}, // 42 to 47
};

// Also the fallback that the kind functions return for bad input.
constexpr CTileSet::TBorderKind LastBorderKind = 5;

bool checkBorderKind(CTileSet::TBorderKind kind)
{
    const bool known = kind >= 0 && kind <= LastBorderKind;
    kvassertAs(known, "0");
    return known;
}

bool checkTransition(CTileSet::TTransition transition)
{
    const bool known = transition >= CTileSet::first && transition <= CTileSet::last;
    kvassertAs(known, "(transition>=first)&&(transition<=last)");
    return known;
}

// Compares edge by edge in table order, and anyBorder in the pattern accepts whatever the table
// holds. The transition is used as an index without a check, so callers must keep it between first
// and last.
bool matches(CTileSet::TTransition transition, const std::array<CTileSet::TBorderKind, CTileBorder::EdgeCount> &pattern)
{
    for (size_t edge = 0; edge < pattern.size(); ++edge)
    {
        if (pattern[edge] != CTileSet::anyBorder && pattern[edge] != TransitionTable[transition][edge])
            return false;
    }
    return true;
}

} // namespace

CTileSet::TBorderKind CTileSet::getEdgeKind(TTransition transition, CTileBorder::TEdge edge)
{
    return checkTransition(transition) ? TransitionTable[transition][edge] : LastBorderKind;
}

CTileSet::TBorderKind CTileSet::getComplementaryBorder(TBorderKind kind)
{
    // Mirrors the range, pairing 0 with 5, 1 with 4 and 2 with 3. Applying it twice gives the kind
    // back.
    return checkBorderKind(kind) ? LastBorderKind - kind : LastBorderKind;
}

CTileSet::TBorderKind CTileSet::getInvertBorder(TBorderKind kind)
{
    // Swaps 1 with 2 and 3 with 4, while 0 and 5 stay as they are, so this too undoes itself.
    constexpr TBorderKind inverse[] = {0, 2, 1, 4, 3, 5};
    return checkBorderKind(kind) ? inverse[kind] : LastBorderKind;
}

CTileSet::TBorderKind CTileSet::getOrientedBorder(CTileBorder::TEdge edge, TBorderKind kind)
{
    if (edge == CTileBorder::top || edge == CTileBorder::right)
        return getInvertBorder(kind);
    if (edge == CTileBorder::bottom || edge == CTileBorder::left)
        return kind;
    kvassert(0);
    return LastBorderKind;
}

CTileSet::TTransition CTileSet::findTransition(TBorderKind top, TBorderKind bottom, TBorderKind left, TBorderKind right)
{
    for (TTransition transition = first; transition <= last; ++transition)
    {
        if (matches(transition, {top, bottom, left, right}))
            return transition;
    }
    return notfound;
}

CTileSet::TTransition CTileSet::findFilledTransition(TBorderKind top, TBorderKind bottom, TBorderKind left,
                                                     TBorderKind right, TTransition reject, CTile::TBitmap kind) const
{
    for (TTransition transition = first; transition <= last; ++transition)
    {
        // The rejected transition is skipped so that a tile is not matched with its own earlier
        // border, and unfilled ones are skipped because they have no border to compare.
        if (transition != reject && _BorderTransition[transition][kind].isSet() &&
            matches(transition, {top, bottom, left, right}))
            return transition;
    }
    return notfound;
}

CTileSet::TTransition CTileSet::getComplementaryTransition(TTransition transition)
{
    if (!checkTransition(transition))
        return notfound;
    const auto &[top, bottom, left, right] = TransitionTable[transition];
    // Complements the four edges in place. Transition 0 is {5, 0, 1, 1}, which becomes {0, 5, 4,
    // 4}, the row of transition 30.
    const TTransition found = findTransition(getComplementaryBorder(top), getComplementaryBorder(bottom),
                                             getComplementaryBorder(left), getComplementaryBorder(right));
    kvassertAs(found != notfound, "trans!=notfound");
    return found;
}

CTileSet::TTransition CTileSet::getRotatedTransition(TTransition transition)
{
    if (!checkTransition(transition))
        return notfound;
    const auto &[top, bottom, left, right] = TransitionTable[transition];
    // The old right edge becomes the top and the old left the bottom, while the old top and bottom
    // move to left and right with their kinds inverted. Transition 0, {5, 0, 1, 1}, becomes {1, 1,
    // 5, 0}, which is transition 27.
    return findTransition(right, left, getInvertBorder(top), getInvertBorder(bottom));
}

} // namespace KV3D
