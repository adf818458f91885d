#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace KV3D
{

struct CSurfaceSample
{
    CVector Pos;
    CVector Normal;
    CUV UV;
    uint8 MaterialId = 0;
};

/// Scatters points over the triangles of a mesh, about five centimetres apart.
class CSurfaceSampler
{
public:
    explicit CSurfaceSampler(const CVertexBuffer &vertices);

    /// Throws Exception when the mesh is too large to be sampled.
    void addSampleTris(const CIndexBuffer &triangles, uint32 materialId);

    const std::vector<CSurfaceSample> &getSamples() const { return _Samples; }

private:
    void sampleTriangle(const std::array<uint32, 3> &corners);
    void sampleEdge(const CSurfaceSample &from, const CSurfaceSample &to, uint32 steps);
    void sampleInterior(const std::array<uint32, 3> &corners, uint32 steps);
    void checkRoomFor(uint64 count) const;
    void add(const CSurfaceSample &sample);

    std::vector<CSurfaceSample> _Vertices;
    std::vector<CSurfaceSample> _Samples;
    /// Each edge in its direction, and each vertex as an edge to itself.
    std::set<std::pair<uint32, uint32>> _Sampled;
    uint8 _MaterialId = 0;
};

} // namespace KV3D
