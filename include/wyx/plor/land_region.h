#pragma once

#include "wyx/misc/types.h"

#include <array>
#include <string>
#include <vector>

namespace KVMISC
{
class IStream;
}

namespace KVPLOR
{

struct SLandCell
{
    static constexpr const char *Unused = "< UNUSED >";

    void serial(KVMISC::IStream &stream);

    std::string Name = Unused;
    uint8 PosX = 0;
    uint8 PosY = 0;
    uint8 Rot = 0;
    uint8 Flip = 0;
    std::array<std::string, 4> MatNames = {Unused, Unused, Unused, Unused};
    std::array<uint8, 4> CutEdges = {};
    uint32 Low = 0;
    uint32 High = 0;
};

/// A rectangle of landscape cells: the content of a ".land" file, as XML or in the plain form.
///
/// Outside the rectangle names read "< OOB >", numbers read 0 and setters answer false. So it is for an edge or a
/// material above 3, and for the cells that a file left out.
class CLandRegion
{
public:
    void serial(KVMISC::IStream &stream);

    /// Inclusive. A new region is empty: from 0 to -1.
    sint32 getMinX() const { return _MinX; }
    sint32 getMaxX() const { return _MaxX; }
    sint32 getMinY() const { return _MinY; }
    sint32 getMaxY() const { return _MaxY; }

    const std::string &nameAt(sint32 x, sint32 y) const;
    uint8 posXAt(sint32 x, sint32 y) const;
    uint8 posYAt(sint32 x, sint32 y) const;
    uint8 rotAt(sint32 x, sint32 y) const;
    uint8 flipAt(sint32 x, sint32 y) const;
    uint8 cutEdgeAt(sint32 x, sint32 y, uint8 edge) const;

    /// As cutEdgeAt, but 255 outside.
    uint8 edgeAt(sint32 x, sint32 y, uint8 edge) const;
    std::string matNameAt(sint32 x, sint32 y, uint8 index) const;
    uint32 lowHighAt(sint32 x, sint32 y, bool high) const;

    bool setNameAt(sint32 x, sint32 y, const std::string &name);
    bool setPosXAt(sint32 x, sint32 y, uint8 value);
    bool setPosYAt(sint32 x, sint32 y, uint8 value);
    bool setRotAt(sint32 x, sint32 y, uint8 value);
    bool setFlipAt(sint32 x, sint32 y, uint8 value);
    bool setMatNameAt(sint32 x, sint32 y, uint8 index, const std::string &name);
    bool setCutEdgeAt(sint32 x, sint32 y, uint8 edge, uint8 value);

    /// Grows the rectangle if need be, from its present bounds even when it is empty.
    void placeCell(sint32 x, sint32 y, uint8 posX, uint8 posY, std::string name);

    /// Keeps the cells that lie in both rectangles.
    void reshape(sint32 newMinX, sint32 newMaxX, sint32 newMinY, sint32 newMaxY);

private:
    const SLandCell *findCell(sint32 x, sint32 y) const;
    SLandCell *findCell(sint32 x, sint32 y);

    template <class T>
    T fieldAt(sint32 x, sint32 y, T SLandCell::*field) const;
    template <class T>
    bool setFieldAt(sint32 x, sint32 y, T SLandCell::*field, const T &value);

    /// Row after row, from MinY up.
    std::vector<SLandCell> _Cells;
    sint32 _MinX = 0;
    sint32 _MinY = 0;
    sint32 _MaxX = -1;
    sint32 _MaxY = -1;
};

} // namespace KVPLOR
