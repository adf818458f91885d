#pragma once

#include "wyx/3d/types.h"

#include <array>

namespace KV3D
{

/// The static utilities of the particle code: fast trigonometric tables and the frame built around a direction.
class CPSUtil
{
public:
    /// Entries of the cosine and sine tables; one step is 2 pi / TableSize.
    static constexpr uint32 TableSize = 256;

    /// Fills both tables. Run once at the end of the particle class registration; running it again changes nothing.
    static void buildCosSinTables();

    /// cos(2 pi index / 256) and sin of the same, read from the tables; the index wraps every 256 steps. Asserts that
    /// the tables are built, and answers 0 when they are not.
    static float getCos(sint32 index);
    static float getSin(sint32 index);

    /// Sets the rotation of `dest` to an orthonormal frame whose K axis is `v` normalised; I and J span the plane
    /// across it. The translation of `dest` is kept. A null `v` gives a null frame.
    static void buildBasisFromVector(const CVector &v, CMatrix &dest);

private:
    static std::array<float, TableSize> _CosTable;
    static std::array<float, TableSize> _SinTable;
    static bool _CosTableInitialized;
};

} // namespace KV3D
