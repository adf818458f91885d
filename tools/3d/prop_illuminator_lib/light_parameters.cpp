/*
 * Turns the keys of a parameter file into a light description and into search paths. A value out
 * of range throws at once, except the oversampling, which is rounded to a count that the sampling
 * can use.
 */
#include "light_parameters.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr sint32 MaxGridSize = 32768;

// Gives 0 for no oversampling, else a power of 2, as overSampleCell demands: 1 gives 0, 5 gives 8,
// and larger requests stop at MaxOverSamples.
uint32 roundOverSampling(sint32 samples)
{
    return samples < 2 ? 0 : std::min(std::bit_ceil(static_cast<uint32>(samples)), CInstanceLighter::MaxOverSamples);
}

} // namespace

CInstanceLighter::CLightDesc readLightDesc(const CConfigFile &parameters)
{
    CInstanceLighter::CLightDesc lightDesc;
    const CConfigFile::CVar &sun = parameters.getVar("sun_direction");
    // A good direction has length 1 after this, so the test against 0.5 leaves room for rounding,
    // and it fails for NaN.
    lightDesc.SunDirection = CVector{sun.asFloat(0), sun.asFloat(1), sun.asFloat(2)}.normalized();
    // A sun that comes from nowhere would light everything through any roof.
    if (!(lightDesc.SunDirection.norm() > 0.5f))
        throw Exception("sun_direction must be finite and not 0");

    const sint32 gridSize = parameters.getVar("quad_grid_size").asInt();
    // The range is tested first, so isPowerOf2 and the cast below see only positive numbers.
    if (gridSize < 1 || gridSize > MaxGridSize || !isPowerOf2(gridSize))
        throw Exception("quad_grid_size must be a power of 2, at most %d", MaxGridSize);
    lightDesc.GridSize = static_cast<uint32>(gridSize);

    lightDesc.GridCellSize = parameters.getVar("quad_grid_cell_size").asFloat();
    if (!(lightDesc.GridCellSize > 0))
        throw Exception("quad_grid_cell_size must be > 0");

    lightDesc.Shadow = parameters.getVar("shadow").asInt() != 0;
    lightDesc.OverSampling = roundOverSampling(parameters.getVar("ig_oversampling").asInt());
    return lightDesc;
}

void addSearchPaths(const CConfigFile &parameters)
{
    for (const std::string &path : parameters.getVar("search_pathes").asStrings())
    {
        // A typo would light the groups without the shadows of their shapes.
        if (!CFile::pathExists(path))
            throw Exception("search_pathes names '%s', which is not there", path.c_str());
        // Paths listed before a wrong one stay added when the exception leaves.
        CPath::addSearchPath(path, false, true);
    }
}

} // namespace KV3D
