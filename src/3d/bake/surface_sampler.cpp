#include "surface_sampler.h"

#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

namespace KV3D
{
namespace
{

constexpr float EdgeStep = 0.05f;
constexpr size_t MaxSamples = 20'000'000;

CSurfaceSample operator*(const CSurfaceSample &sample, float weight)
{
    return {sample.Pos * weight, sample.Normal * weight, sample.UV * weight};
}

CSurfaceSample operator+(const CSurfaceSample &a, const CSurfaceSample &b)
{
    return {a.Pos + b.Pos, a.Normal + b.Normal, a.UV + b.UV};
}

} // namespace

CSurfaceSampler::CSurfaceSampler(const CVertexBuffer &vertices)
{
    const CVertexBufferRead read(vertices);
    for (uint32 index = 0; index < vertices.getNumVertices(); ++index)
    {
        const CVector *normal = read.getNormalCoordPointer(index);
        const CUV *uv = read.getTexCoordPointer(index);
        _Vertices.push_back({*read.getVertexCoordPointer(index), normal ? *normal : CVector::K, uv ? *uv : CUV()});
    }
}

void CSurfaceSampler::addSampleTris(const CIndexBuffer &triangles, uint32 materialId)
{
    _MaterialId = static_cast<uint8>(std::min(materialId, 255u));
    const std::vector<uint32> indexes = triangles.getIndexes();
    for (size_t first = 0; first + 3 <= indexes.size(); first += 3)
        sampleTriangle({indexes[first], indexes[first + 1], indexes[first + 2]});
}

void CSurfaceSampler::sampleTriangle(const std::array<uint32, 3> &corners)
{
    for (const uint32 corner : corners)
        if (_Sampled.emplace(corner, corner).second)
            add(_Vertices.at(corner));

    std::array<uint32, 3> steps{};
    for (size_t edge = 0; edge < 3; ++edge)
    {
        const uint32 from = corners[edge];
        const uint32 to = corners[(edge + 1) % 3];
        steps[edge] = KVMISC::floorToInt(double((_Vertices[to].Pos - _Vertices[from].Pos).norm()) / EdgeStep);
        if (_Sampled.emplace(from, to).second)
            sampleEdge(_Vertices[from], _Vertices[to], steps[edge]);
    }
    sampleInterior(corners, std::ranges::min(steps));
}

void CSurfaceSampler::sampleEdge(const CSurfaceSample &from, const CSurfaceSample &to, uint32 steps)
{
    checkRoomFor(steps);
    for (uint32 step = 1; step < steps; ++step)
    {
        const float weight = float(step) / float(steps);
        add(from * (1 - weight) + to * weight);
    }
}

void CSurfaceSampler::sampleInterior(const std::array<uint32, 3> &corners, uint32 steps)
{
    checkRoomFor(uint64{steps} * steps / 2);
    const auto share = [&](size_t corner, uint32 parts)
    { return _Vertices[corners[corner]] * (float(parts) / float(steps)); };
    for (uint32 i = 1; i < steps; ++i)
        for (uint32 j = 1; i + j < steps; ++j)
            add(share(0, i) + share(1, j) + share(2, steps - i - j));
}

void CSurfaceSampler::checkRoomFor(uint64 count) const
{
    if (_Samples.size() + count > MaxSamples)
        throw KVMISC::Exception("The mesh is too large to be sampled");
}

void CSurfaceSampler::add(const CSurfaceSample &sample)
{
    _Samples.push_back({sample.Pos, sample.Normal.normalized(), sample.UV, _MaterialId});
}

} // namespace KV3D
