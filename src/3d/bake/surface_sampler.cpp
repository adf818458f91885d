/*
 * Spreads samples over a mesh by walking its triangles with a visitor, which either counts the
 * samples or makes them. The vertices are read once by the constructor, and triangles are checked
 * against them as they are added. Sampling first repeats the counting walk with wider spacings
 * until the total fits the limit, then makes one walk that stores the samples. Both visitors must
 * agree on what each call adds, or the limit would not hold for the result.
 */
#include "surface_sampler.h"

#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace KV3D
{
namespace
{

constexpr float EdgeStep = 0.05f;

// A slot in another type, or shorter than the value read, would be read past its vertex.
uint32 floatsOf(const CVertexBuffer &vertices, CVertexBuffer::TValue value)
{
    if (!vertices.hasValueEx(value))
        return 0;
    switch (vertices.getValueType(value))
    {
    case CVertexBuffer::Float2:
        return 2;
    case CVertexBuffer::Float3:
        return 3;
    case CVertexBuffer::Float4:
        return 4;
    default:
        return 0;
    }
}

// The material stays 0 in a scaled or summed sample; CSampleMaker::add sets the real one.
CSurfaceSample operator*(const CSurfaceSample &sample, float weight)
{
    return {sample.Pos * weight, sample.Normal * weight, sample.UV * weight};
}

CSurfaceSample operator+(const CSurfaceSample &a, const CSurfaceSample &b)
{
    return {a.Pos + b.Pos, a.Normal + b.Normal, a.UV + b.UV};
}

/// Tallies what a walk would add, without making it.
struct CSampleCounter
{
    void corner(const CSurfaceSample &, uint8) { Count += 1; }
    // An edge of n steps has n - 1 points between its ends, which are counted as corners. Doubles
    // keep huge counts from wrapping.
    void edge(const CSurfaceSample &, const CSurfaceSample &, uint32 steps, uint8) { Count += double(steps) - 1; }
    void interior(const std::array<const CSurfaceSample *, 3> &, uint32 steps, uint8)
    {
        // The number of pairs i, j from 1 with i + j < steps. Four steps give 3: (1, 1), (1, 2)
        // and (2, 1).
        Count += (double(steps) - 1) * (double(steps) - 2) / 2;
    }

    double Count = 0;
};

struct CSampleMaker
{
    void corner(const CSurfaceSample &vertex, uint8 materialId) { add(vertex, materialId); }

    void edge(const CSurfaceSample &from, const CSurfaceSample &to, uint32 steps, uint8 materialId)
    {
        // Both ends are left out because the walk visits them as corners. Four steps give the
        // weights 0.25, 0.5 and 0.75.
        for (uint32 step = 1; step < steps; ++step)
        {
            const float weight = float(step) / float(steps);
            add(from * (1 - weight) + to * weight, materialId);
        }
    }

    void interior(const std::array<const CSurfaceSample *, 3> &corners, uint32 steps, uint8 materialId)
    {
        // The three parts add up to `steps`, so the weights add up to 1, and none is 0, which
        // keeps the points off the edges.
        const auto share = [&](size_t corner, uint32 parts)
        { return *corners[corner] * (float(parts) / float(steps)); };
        for (uint32 i = 1; i < steps; ++i)
            for (uint32 j = 1; i + j < steps; ++j)
                add(share(0, i) + share(1, j) + share(2, steps - i - j), materialId);
    }

    void add(const CSurfaceSample &sample, uint8 materialId)
    {
        // A blend of unit normals that differ is shorter than 1, hence the normalizing.
        Samples.push_back({sample.Pos, sample.Normal.normalized(), sample.UV, materialId});
    }

    std::vector<CSurfaceSample> Samples;
};

} // namespace

CSurfaceSampler::CSurfaceSampler(const CVertexBuffer &vertices)
{
    // An empty buffer passes even without positions, as there is nothing to read from it.
    if (vertices.getNumVertices() != 0 && floatsOf(vertices, CVertexBuffer::Position) < 2)
        throw KVMISC::Exception("The vertices have no position in floats");
    const bool hasNormal = floatsOf(vertices, CVertexBuffer::Normal) >= 3;
    const bool hasUV = floatsOf(vertices, CVertexBuffer::TexCoord0) >= 2;
    const CVertexBufferRead read(vertices);
    for (uint32 index = 0; index < vertices.getNumVertices(); ++index)
    {
        CVector position;
        std::memcpy(&position, read.getVertexCoordPointer(index),
                    floatsOf(vertices, CVertexBuffer::Position) >= 3 ? sizeof(CVector) : 2 * sizeof(float));
        // A mesh without usable normals gets K for each vertex, and one without usable texture
        // coordinates a default CUV.
        _Vertices.push_back({position, hasNormal ? *read.getNormalCoordPointer(index) : CVector::K,
                             hasUV ? *read.getTexCoordPointer(index) : CUV()});
    }
}

void CSurfaceSampler::addSampleTris(const CIndexBuffer &triangles, uint32 materialId)
{
    // A sample keeps its material in a byte, so ids above 255 share 255.
    const auto material = static_cast<uint8>(std::min(materialId, 255u));
    const std::vector<uint32> indexes = triangles.getIndexes();
    // One or two indexes left over at the end make no triangle and are ignored.
    for (size_t first = 0; first + 3 <= indexes.size(); first += 3)
    {
        const std::array<uint32, 3> corners{indexes[first], indexes[first + 1], indexes[first + 2]};
        // The walk indexes the vertices unchecked and relies on this test.
        for (const uint32 corner : corners)
            if (corner >= _Vertices.size())
                throw KVMISC::Exception("A triangle names vertex " + std::to_string(corner) + " of " +
                                        std::to_string(_Vertices.size()));
        _Triangles.push_back({corners, material});
    }
}

template <class Visitor>
void CSurfaceSampler::walk(float edgeStep, Visitor &visitor) const
{
    // Each edge in its direction, and each vertex as an edge to itself.
    std::set<std::pair<uint32, uint32>> sampled;
    for (const auto &[corners, materialId] : _Triangles)
    {
        for (const uint32 corner : corners)
            if (sampled.emplace(corner, corner).second)
                visitor.corner(_Vertices[corner], materialId);

        std::array<uint32, 3> steps{};
        for (size_t edge = 0; edge < 3; ++edge)
        {
            const uint32 from = corners[edge];
            const uint32 to = corners[(edge + 1) % 3];
            // Needed even for an edge already sampled, since the interior depends on all three
            // counts. A length of 0.23 at a spacing of 0.05 gives 4 steps.
            steps[edge] = KVMISC::floorToInt(double((_Vertices[to].Pos - _Vertices[from].Pos).norm()) / edgeStep);
            if (sampled.emplace(from, to).second && steps[edge] >= 2)
                visitor.edge(_Vertices[from], _Vertices[to], steps[edge], materialId);
        }
        // The shortest edge sets the density inside. A least count of 2 still adds nothing there,
        // and 3 adds one point, the middle.
        if (const uint32 least = std::ranges::min(steps); least >= 2)
            visitor.interior({&_Vertices[corners[0]], &_Vertices[corners[1]], &_Vertices[corners[2]]}, least,
                             materialId);
    }
}

double CSurfaceSampler::countSamples(float edgeStep) const
{
    CSampleCounter counter;
    walk(edgeStep, counter);
    return counter.Count;
}

float CSurfaceSampler::chooseEdgeStep() const
{
    // No spacing is wide enough to leave out a vertex.
    if (countSamples(std::numeric_limits<float>::infinity()) > MaxSamples)
        throw KVMISC::Exception("The mesh is too large to be sampled");
    float edgeStep = EdgeStep;
    for (double count = countSamples(edgeStep); count > MaxSamples; count = countSamples(edgeStep))
    {
        // Inside the triangles the samples thin out with the square of the spacing, along the edges in proportion.
        edgeStep *= float(std::max(std::sqrt(count / MaxSamples), 1.25));
        if (!std::isfinite(edgeStep))
            throw KVMISC::Exception("The mesh is too large to be sampled");
    }
    return edgeStep;
}

std::vector<CSurfaceSample> CSurfaceSampler::sample() const
{
    CSampleMaker maker;
    walk(chooseEdgeStep(), maker);
    // A member of a local is not moved by a plain return, which would copy all the samples.
    return std::move(maker.Samples);
}

} // namespace KV3D
