#pragma once

#include "wyx/3d/vegetation/vegetable_types.h"
#include "wyx/misc/math/noise.h"
#include "wyx/misc/math/uv.h"

#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CVegetableInstanceGroup;
class CVegetableInstanceGroupReserve;
class CVegetableManager;
class CVegetableShape;

/// One kind of plant: its shape, where it grows and how its instances vary. All variation comes from noises over the
/// world position, so a place always grows the same plants.
class CVegetable
{
public:
    /// Which setter made the slope window.
    enum TAngleMode : sint32
    {
        AngleGround,
        AngleCeiling,
        AngleWall
    };

    std::string ShapeFile;
    /// Instances a square metre.
    KVMISC::CScalarNoise DensityNoise{0, 1, 1};
    /// Negative for none.
    float DensityLimit = -1;
    KVMISC::CScalarNoise ScaleXYNoise{1, 0, 1};
    KVMISC::CScalarNoise ScaleZNoise{1, 0, 1};
    /// In radians.
    KVMISC::CScalarNoise RotXNoise{0, 0, 1};
    KVMISC::CScalarNoise RotYNoise{0, 0, 1};
    KVMISC::CScalarNoise RotZNoise{0, 0, 1};
    KVMISC::CScalarNoise BendAmountNoise{1, 0, 1};
    KVMISC::CScalarNoise BendPhaseNoise{0, 1, 1};
    float BendFrequencyScale = 1;
    /// White when it has no colour.
    KVMISC::CNoiseColorRamp ColorNoise;
    uint32 DistanceType = 0;

    /// The window over the z of the ground's normal. Density is full in its middle and 0 at both ends.
    float CosAngleMin = 0;
    float CosAngleMax = 2;
    float CosAngleMiddle = 1;
    float InvHalfRange = 1;
    TAngleMode AngleMode = AngleGround;

    void setGroundAngle(float cosAngleMin);
    void setCeilingAngle(float cosAngleMax);
    void setWallAngle(float cosAngleMin, float cosAngleMax);

    /// Loads the shape. Must come before any of the operations below; without its shape the plant adds nothing.
    void registerToManager(CVegetableManager *manager);

    /// The vertices and triangle corners that a tile's plants copy, of one kind or of all its kinds together, at most.
    static constexpr uint32 MostTileElements = 1 << 19;
    /// The vertices and triangle corners that each instance copies; 0 without its shape.
    uint32 getInstanceElements() const;

    // Choosing places: each fills `uvList` with points of the unit square. `area` is in square metres.

    /// `density` is the number of instances wanted on the best slope.
    void generateGroupEx(float density, const CVector &posInWorld, const CVector &surfaceNormal, uint32 seedIndex,
                         std::vector<CUV> &uvList) const;
    void generateGroupUniform(const CVector &posInWorld, const CVector &surfaceNormal, float area, uint32 seedIndex,
                              std::vector<CUV> &uvList) const;
    /// Leans toward the denser side. `edgePos` holds the middles of the edges u = 0, u = 1, v = 0 and v = 1.
    void generateGroupOverTile(const CVector &posInWorld, std::span<const CVector, 4> edgePos,
                               const CVector &surfaceNormal, float area, uint32 seedIndex,
                               std::vector<CUV> &uvList) const;

    // Planting

    void reserveIgAddInstances(CVegetableInstanceGroupReserve &reserve, TVegetableWater waterState, uint32 count) const;
    void generateInstance(CVegetableInstanceGroup *ig, const CMatrix &posMatrix, const KVMISC::CColorF &ambientModulate,
                          const KVMISC::CColorF &diffuseModulate, float blendDistMax, TVegetableWater waterState,
                          CVegetableUV8 dlmUV) const;

    void serial(IStream &stream);

private:
    void setAngleWindow(TAngleMode mode, float cosAngleMin, float cosAngleMax);
    float densityAt(const CVector &position, float area) const;
    /// The instance's own rotation and scale.
    CMatrix variationAt(const CVector &position) const;

    CVegetableManager *_Manager = nullptr;
    const CVegetableShape *_Shape = nullptr;
};

} // namespace KV3D
