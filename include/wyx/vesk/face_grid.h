#pragma once

#include "wyx/vesk/types.h"

#include <span>
#include <vector>

namespace KVVESK
{

/// Finds the faces of an interior near a point. The grid repeats over the plane, and coordinates are truncated toward
/// zero, so the cells next to an axis are twice as wide.
class CFaceGrid
{
public:
    struct CFaceGridBuild
    {
        /// Row by row.
        std::vector<std::vector<uint32>> Grid;
        uint32 Width = 0;
        float ElSize = 0;

        /// `width` is a power of two.
        void init(uint32 width, float elSize);
        void insert(const CVector &min, const CVector &max, uint32 face);
    };

    void create(const CFaceGridBuild &fgb);
    void clear() { *this = {}; }

    /// The faces of the point's cell, in place or as a copy.
    std::span<const uint32> select(const CVector &point) const;
    void select(const CVector &point, std::vector<uint32> &faces) const;

    /// Whether every index is below `faceCount`.
    bool fits(size_t faceCount) const;

    void serial(IStream &stream);

private:
    bool isWellFormed() const;

    uint16 _Width = 0;
    uint16 _Log2Width = 0;
    float _ElSize = 0;
    /// Where the list of each cell starts in _GridData.
    std::vector<uint32> _Grid;
    std::vector<uint32> _GridData;
};

} // namespace KVVESK
