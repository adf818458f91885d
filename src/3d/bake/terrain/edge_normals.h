#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <vector>

namespace KV3D
{

class CPatch;

/// The normal of the Bezier surface at the centre of a lumel.
CVector evalLumelNormal(const CPatch &patch, sint32 s, sint32 t);

/// The normals along the four edges of a patch that it shares with its neighbours. Easing the outer tiles toward them
/// hides the crease between two patches whose tangents differ.
class CEdgeNormals
{
public:
    explicit CEdgeNormals(const CPatch &patch);

    /// `normal` is that of the Bezier surface at lumel (s, t).
    CVector ease(const CVector &normal, sint32 s, sint32 t) const;

private:
    struct CEased
    {
        CVector Normal;
        /// In lumels, to the nearer of the two edges.
        float Distance;
    };

    void sampleEdge(const CPatch &patch, uint32 edge);
    void easeTowardCorners(uint32 edge);
    CEased easeBetween(const CVector &normal, uint32 lowEdge, uint32 highEdge, sint32 across, sint32 width,
                       sint32 along) const;

    sint32 _Columns;
    sint32 _Rows;
    /// At each lumel corner of each edge, by increasing s or t.
    std::vector<CVector> _Normals[4];
};

} // namespace KV3D
