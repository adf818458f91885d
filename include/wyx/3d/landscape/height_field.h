#pragma once

#include "wyx/3d/landscape/bezier_control_net.h"

#include <vector>

namespace KV3D
{

class CHeightMap;

/// A smooth surface through the samples of a height map.
class CHeightField
{
public:
    /// A map less than two samples wide or high changes nothing.
    void build(const CHeightMap &map);
    /// 0 outside the map.
    float heightAt(float x, float y) const;

private:
    std::vector<CControlPoints<float>> _Cells;
    sint32 _Width = 0;
    sint32 _Height = 0;
    float _OriginX = 0;
    float _OriginY = 0;
    float _OOSizeX = 0;
    float _OOSizeY = 0;
};

} // namespace KV3D
