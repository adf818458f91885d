#pragma once

#include "wyx/misc/types.h"

namespace KVMISC
{

/// The first triple of vertices, in index order, for which `areaOf(edge1, edge2)` is largest and above 0.
/// The callers check that there are three vertices, so that the report names them.
template <class VertexList, class Area>
void findBestTriplet(const VertexList &vertices, Area areaOf, uint32 &index0, uint32 &index1, uint32 &index2)
{
    float best = 0;
    for (uint32 i = 0; i < vertices.size(); ++i)
        for (uint32 j = 0; j < vertices.size(); ++j)
            for (uint32 k = j + 1; k < vertices.size(); ++k)
            {
                const float area = areaOf(vertices[j] - vertices[i], vertices[k] - vertices[i]);
                if (area > best)
                {
                    best = area;
                    index0 = i;
                    index1 = j;
                    index2 = k;
                }
            }
}

} // namespace KVMISC
