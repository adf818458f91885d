#pragma once

#include "wyx/vesk/global_retriever.h"

#include <vector>

namespace KVTEST
{

/// Counter-clockwise, without repeating the first corner.
using TOutline = std::vector<KVMISC::CVec2>;

TOutline rectangle(float left, float bottom, float right, float top);

/// A zone of 160 m around the origin, its ground 1 m high. Surface 0 is that ground, and chains 0 to 3 are its south,
/// east, north and west borders. The ponds are surfaces 1 and up, of material 7, under water 0.5 m high.
KVVESK::CLocalRetriever makeFlatZone(const std::vector<TOutline> &holes = {}, const std::vector<TOutline> &ponds = {});

/// Copies of one zone, linked, row by row from the origin toward +x and -y.
struct CFlatWorld
{
    CFlatWorld(uint32 columns, uint32 rows, const KVVESK::CLocalRetriever &zone = makeFlatZone());

    KVVESK::CInstancePosition at(float x, float y) const { return World.retrievePosition(KVMISC::CVector(x, y, 1)); }

    KVVESK::CRetrieverBank Bank;
    KVVESK::CGlobalRetriever World{&Bank};
};

} // namespace KVTEST
