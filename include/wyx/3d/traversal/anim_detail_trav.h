#pragma once

#include "wyx/3d/traversal/model_list.h"

namespace KV3D
{

/// Evaluates the detailed animation of the visible models, and of all that hangs below a visible skeleton.
class CAnimDetailTrav
{
public:
    /// Grows at the start of each pass.
    sint64 CurrentDate = 0;

    void traverse();

    void clearVisibleList() { _VisibleList.clear(); }
    void addVisibleModel(CTransform *model) { _VisibleList.push_back(model); }
    void reserveVisibleList(uint32 modelCount) { _VisibleList.reserveFor(modelCount); }

private:
    CModelList _VisibleList;
};

} // namespace KV3D
