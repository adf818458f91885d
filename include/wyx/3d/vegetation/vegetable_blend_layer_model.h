#pragma once

#include "wyx/3d/scene/transform.h"

#include <vector>

namespace KV3D
{

class CVegetableManager;
class CVegetableSortBlock;

/// Stands in the scene for the transparent plants of one slice of distance, so that they are drawn in order with the
/// other transparent models.
class CVegetableBlendLayerModel : public CTransform
{
public:
    CVegetableManager *VegetableManager = nullptr;
    /// Filled by the manager each frame, and emptied by drawing.
    std::vector<CVegetableSortBlock *> SortBlocks;

    CVegetableBlendLayerModel();

    static void registerToScene();

    /// Takes effect at once, as the manager places its layers after the hierarchy pass.
    void setWorldPos(const CVector &position);

    void traverseRender() override;
    void render(IDriver *driver);
};

} // namespace KV3D
