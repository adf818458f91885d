/*
 * Keeps the light colours, triangle indices and list links of vegetable instance groups up to
 * date.
 */
#include "wyx/3d/vegetation/vegetable_instance_group.h"

#include "wyx/3d/light/point_light_named.h"

#include <algorithm>

namespace KV3D
{

void CVegetablePointLights::computeCurrentColors()
{
    // NumLights may exceed the slots, so the count is capped.
    for (uint32 light = 0; light < std::min(NumLights, MaxNumLight); ++light)
        Color[light].modulateFromScalar(PointLight[light]->getUnanimatedDiffuse(), PointLightFactor[light]);
}

// Starts at firstTriangle so that earlier triangles stay untouched: from 2, with 5 triangles,
// positions 6 to 14 are written.
void CVegetableRdrPass::resolveIndices(uint32 firstTriangle)
{
    CIndexBufferReadWrite indices(TriangleIndices);
    for (uint32 position = firstTriangle * 3; position < NTriangles * 3; ++position)
        indices.setIndex(position, Vertices[TriangleLocalIndices[position]]);
}

bool CVegetableInstanceGroup::isEmpty() const
{
    return std::ranges::all_of(RdrPass, [](const CVegetableRdrPass &pass) { return pass.NTriangles == 0; });
}

// The list is a ring, and a group taken out links to itself. Unlinking comes before next->ULPrec
// is read, since that may be this group.
void CVegetableInstanceGroup::linkBeforeUL(CVegetableInstanceGroup *next)
{
    if (next == this)
        return;
    unlinkUL();
    ULPrec = next->ULPrec;
    ULNext = next;
    ULPrec->ULNext = ULNext->ULPrec = this;
}

void CVegetableInstanceGroup::unlinkUL()
{
    ULPrec->ULNext = ULNext;
    ULNext->ULPrec = ULPrec;
    ULPrec = ULNext = this;
}

} // namespace KV3D
