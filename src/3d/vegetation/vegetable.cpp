/*
 * Holds a vegetable's settings, among them the window of slopes it grows on, and loads and saves
 * them.
 */
#include "wyx/3d/vegetation/vegetable.h"

#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CVegetable::setGroundAngle(float cosAngleMin)
{
    setAngleWindow(AngleGround, cosAngleMin, 2 - cosAngleMin);
}

void CVegetable::setCeilingAngle(float cosAngleMax)
{
    setAngleWindow(AngleCeiling, -2 - cosAngleMax, cosAngleMax);
}

void CVegetable::setWallAngle(float cosAngleMin, float cosAngleMax)
{
    setAngleWindow(AngleWall, cosAngleMin, cosAngleMax);
}

void CVegetable::setAngleWindow(TAngleMode mode, float cosAngleMin, float cosAngleMax)
{
    AngleMode = mode;
    CosAngleMin = cosAngleMin;
    CosAngleMax = cosAngleMax;
    CosAngleMiddle = (cosAngleMin + cosAngleMax) / 2;
    const float halfRange = CosAngleMax - CosAngleMiddle;
    // A window of zero width gets 0 instead of a division by zero.
    InvHalfRange = halfRange != 0 ? 1 / halfRange : 0;
}

// The derived middle and inverse are stored too, so loading does not recompute them. Version 0
// streams lack the last value.
void CVegetable::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(ShapeFile, DensityNoise, DensityLimit);
    stream.serial(CosAngleMin, CosAngleMax, CosAngleMiddle, InvHalfRange, AngleMode);
    stream.serial(ScaleXYNoise, ScaleZNoise, RotXNoise, RotYNoise, RotZNoise, BendAmountNoise, BendPhaseNoise);
    stream.serial(ColorNoise, DistanceType);
    if (version >= 1)
        stream.serial(BendFrequencyScale);
    else
        BendFrequencyScale = 1;
}

} // namespace KV3D
