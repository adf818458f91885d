// Positions on the tessellation.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/tessellation/landscape_globals.h"
#include "wyx/3d/tessellation/tess_face.h"

namespace KV3D
{
namespace
{

/// Positive on the side of the line from `from` to `to` where the inside of a face lies.
float sideOf(const CUV &point, const CUV &from, const CUV &to)
{
    // The 2D cross product of the two, whose sign fits the corner order base, left, right that the
    // callers use. From (0,0) to (0,1), the point (1,0) gives 1 * 1 - 0 * 0 = 1, so it counts as
    // inside.
    const CUV along = to - from;
    const CUV offset = point - from;
    return along.v * offset.u - along.u * offset.v;
}

} // namespace

void CTessFace::measureSplitsBelow()
{
    measureSplitOnce();
    if (isLeaf())
        return;
    SonLeft->measureSplitsBelow();
    SonRight->measureSplitsBelow();
}

void CTessFace::refreshTesselationGeometry()
{
    if (Patch->hasRenderData())
        Patch->extendTessBlockWithEndPos(this);
    if (isLeaf())
    {
        // Shadows and the collision queries take the triangle where it stood when it was added.
        if (Render && Render->ShadowMapTriId != -1)
        {
            // Leaving comes first, so that the entry made for the old place is gone before the
            // triangle is added at the new one.
            Patch->getLandscape()->removeFromShadowReceiver(this);
            Patch->getLandscape()->appendToShadowReceiver(this);
        }
        return;
    }
    CTessVertex &middle = *SonLeft->VBase;
    // The middle moves before the recursion, because both sons have it as a corner and use it when
    // their own turn comes.
    middle.CurrentPos = middle.EndPos = Patch->computePosition(SonLeft->CoordBase.getS(), SonLeft->CoordBase.getT());
    SonLeft->refreshTesselationGeometry();
    SonRight->refreshTesselationGeometry();
}

bool CTessFace::contains(const CUV &uv) const
{
    const CUV base = CoordBase.toUV();
    const CUV left = CoordLeft.toUV();
    const CUV right = CoordRight.toUV();
    return sideOf(uv, base, left) >= 0 && sideOf(uv, left, right) >= 0 && sideOf(uv, right, base) >= 0;
}

// Leaves `position` untouched when the test for inclusion fails. A rectangle can therefore ask
// both sons and keep the answer of the one that holds the point.
void CTessFace::getTesselatedPos(const CUV &uv, bool verifyInclusion, CVector &position) const
{
    // The sons of half a rectangle reach outside it, so they have to test for themselves.
    if (!isLeaf() && isRectangle())
    {
        SonLeft->getTesselatedPos(uv, true, position);
        SonRight->getTesselatedPos(uv, true, position);
        return;
    }

    if (verifyInclusion && !contains(uv))
        return;
    // A face known to hold the point needs just one line, from its base to the middle of the split
    // edge, to choose the son.
    if (isLeaf())
        position = interpolateTesselatedPos(uv);
    else if (sideOf(uv, CoordBase.toUV(), SonLeft->CoordBase.toUV()) < 0)
        SonLeft->getTesselatedPos(uv, false, position);
    else
        SonRight->getTesselatedPos(uv, false, position);
}

CVector CTessFace::interpolateTesselatedPos(const CUV &uv) const
{
    if (CLandscapeGlobals::UseVertexProgram)
        for (CTessVertex *vertex : {VBase, VLeft, VRight})
            vertex->computeGeomorphPos();

    const CUV base = CoordBase.toUV();
    const CUV left = CoordLeft.toUV();
    const CUV right = CoordRight.toUV();
    // Barycentric weights, the base taking what is left. With base (0,0), left (0,1) and right
    // (1,0), the point (0.25,0.5) gets 0.5 for left, 0.25 for right and so 0.25 for base.
    const float leftWeight = sideOf(uv, right, base) / sideOf(left, right, base);
    const float rightWeight = sideOf(uv, base, left) / sideOf(right, base, left);
    const CVector &origin = VBase->CurrentPos;
    return origin + (VLeft->CurrentPos - origin) * leftWeight + (VRight->CurrentPos - origin) * rightWeight;
}

void CTessFace::appendTessellationLeaves(std::vector<const CTessFace *> &leaves) const
{
    if (isLeaf())
        return leaves.push_back(this);
    SonLeft->appendTessellationLeaves(leaves);
    SonRight->appendTessellationLeaves(leaves);
}

} // namespace KV3D
