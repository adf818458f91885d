/*
 * Runs the hierarchy pass from the root, emptying the list of moving objects before the models are
 * walked.
 */
#include "wyx/3d/traversal/hrc_trav.h"

#include "wyx/3d/scene/transform.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

void CHrcTrav::traverse(CTransform *root)
{
    KV_TIMED_SCOPE("KV3D_TravHRC");
    clearMovingObjects();
    if (root)
        root->traverseHrc();
    ++CurrentDate;
}

} // namespace KV3D
