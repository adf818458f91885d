#pragma once

#include "wyx/misc/types.h"

#include <span>
#include <vector>

namespace KV3D
{

class CTransform;
class CTransformShape;

/// Computes world matrices and inherited visibility.
class CHrcTrav
{
public:
    /// The date of the pass that is running, or else of the next one.
    sint64 CurrentDate = 1;

    /// `root` may be null.
    void traverse(CTransform *root);

    /// The instances whose clusters the clip traversal must find again.
    std::span<CTransformShape *const> getMovingObjects() const { return _MovingObjects; }
    void addMovingObject(CTransformShape *model) { _MovingObjects.push_back(model); }
    void clearMovingObjects() { _MovingObjects.clear(); }

private:
    std::vector<CTransformShape *> _MovingObjects;
};

} // namespace KV3D
