#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <vector>

namespace KV3D
{

class CPatch;
class CTessFace;

struct CLumelRecord
{
    /// On the faces that cast the shadows, so that a lumel is never just under one of them.
    CVector Position;
    CVector Normal;
    /// The patch's parameters there.
    float S = 0;
    float T = 0;
};

/// Where the lumels of one patch are and which way they face, read from the patch's tessellation in four passes.
/// They only read the landscape, so different patches may be worked on at once.
class CPatchLumels
{
public:
    explicit CPatchLumels(const CPatch &patch);

    /// Row by row, as in CPatchInfo.
    const std::vector<CLumelRecord> &getRecords() const { return _LumelRecords; }

    /// With the patch refined down to its tiles. Lumels along an edge are put on it, to match those across it.
    void accumulatePositions();
    void finalizePositions();

    /// With the patch refined down to its lumels. Normals are eased toward the neighbours' across smooth edges.
    void accumulateNormals();
    void finalizeNormals();

private:
    void accumulatePositions(const CTessFace &face);
    /// Counts one more sample for the lumel at these parameters, which is null outside the patch.
    CLumelRecord *takeSampleAt(float s, float t);

    const CPatch *_Patch;
    sint32 _Columns;
    sint32 _Rows;
    std::vector<CLumelRecord> _LumelRecords;
    std::vector<uint32> _SampleCounts;
};

} // namespace KV3D
