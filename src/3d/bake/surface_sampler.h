#pragma once

#include "wyx/3d/driver/index_buffer.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/types.h"

#include <array>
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

/// Scatters points over the triangles of a mesh, about five centimetres apart: on each vertex, along each edge and
/// inside each triangle. A mesh so large that this would give more samples than a character LOD's texture can tell
/// apart is sampled with a wider spacing, the same for all its triangles.
class CSurfaceSampler
{
public:
    /// The most samples a mesh gets: a thousand or so for each texel of the 32 x 32 texture that they serve.
    static constexpr double MaxSamples = 1024.0 * 1024.0;

    /// Reads positions of two floats at z = 0. Throws Exception for vertices whose position is missing or not in
    /// floats.
    explicit CSurfaceSampler(const CVertexBuffer &vertices);

    /// Adds the triangles of one render pass. Throws Exception for an index outside the vertex buffer.
    void addSampleTris(const CIndexBuffer &triangles, uint32 materialId);

    /// The spacing along the edges: 0.05, or wider where the mesh is too large for it. Throws Exception when even
    /// the vertices alone are more samples than a mesh may have.
    float chooseEdgeStep() const;

    /// The samples of the triangles added, in their order, at `chooseEdgeStep`. A vertex or an edge shared by
    /// several triangles is sampled once, with the material of the first that reaches it.
    std::vector<CSurfaceSample> sample() const;

private:
    struct CTriangle
    {
        std::array<uint32, 3> Corners;
        uint8 MaterialId;
    };

    /// Calls `corner`, `edge` and `interior` of the visitor for what each triangle adds at that spacing.
    template <class Visitor>
    void walk(float edgeStep, Visitor &visitor) const;
    double countSamples(float edgeStep) const;

    std::vector<CSurfaceSample> _Vertices;
    std::vector<CTriangle> _Triangles;
};

} // namespace KV3D
