#pragma once

#include "wyx/3d/scene/transform.h"

namespace KV3D
{

/// A model without place or visibility of its own, which only hands the steps on to its children.
class CRootModel : public CTransform
{
public:
    static void registerToScene();

    void traverseHrc() override;
    void traverseClip() override;
    void traverseAnimDetail() override {}
    void traverseLight() override {}
};

} // namespace KV3D
