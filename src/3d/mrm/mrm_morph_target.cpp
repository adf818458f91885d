/*
 * Turns a blend shape, held as a full copy of the wedges, into a sparse morph target: a list of
 * wedge indices with arrays of deltas beside it. buildMorphTarget offers the deltas of a wedge to
 * one CDeltaList per kind, and if any list finds its delta visible, all of them keep the wedge. An
 * array that comes out filled is therefore as long as VertexIndices, and a kind that was never
 * visible comes out empty.
 */
#include "mrm_build_steps.h"

#include <algorithm>
#include <optional>

namespace KV3D
{

namespace
{

using CWedges = CMRMMeshFinal::CWedges;

// Compared with a length.
constexpr float MinVectorDelta = 0.001f;
// Compared with a squared length, so it stands for a length of 0.01, ten times MinVectorDelta.
constexpr float MinSquaredDelta = 0.0001f;

/// One kind of delta, for the wedges that have any.
template <class T>
class CDeltaList
{
public:
    /// Starts on the next wedge. Returns `visible`.
    bool offer(const T &delta, bool visible)
    {
        // A wedge kept for the sake of another kind gets an exact zero here, not a tiny delta.
        _Offered = visible ? delta : Zero;
        _AnyVisible |= visible;
        return visible;
    }
    // Stores the delta of the last offer, so it must follow offer() for the same wedge.
    void keep() { _Deltas.push_back(_Offered); }
    std::vector<T> take() { return _AnyVisible ? std::move(_Deltas) : std::vector<T>(); }

private:
    static constexpr T Zero{};

    std::vector<T> _Deltas;
    T _Offered = Zero;
    bool _AnyVisible = false;
};

std::optional<size_t> findAttribute(const TAttributeValues &values, CVertexBuffer::TValue value)
{
    const auto found = std::ranges::find(values, value);
    return found == values.end() ? std::nullopt : std::optional(size_t(found - values.begin()));
}

/// Tangents come right after the first set of texture coordinates; a mesh with one set has none.
std::optional<size_t> findTangentAttribute(const TAttributeValues &values)
{
    // Relies on the texture coordinate sets having consecutive values.
    const auto isLaterSet = [](CVertexBuffer::TValue value)
    { return value > CVertexBuffer::TexCoord0 && value <= CVertexBuffer::TexCoord7; };
    const auto found = std::ranges::find_if(values, isLaterSet);
    return found == values.end() ? std::nullopt : std::optional(size_t(found - values.begin()));
}

} // namespace

// The wedges of the shape must match those of the base one to one, and `values` gives the order of
// the attributes in each wedge.
CMorphTarget buildMorphTarget(const CWedges &base, const CMRMMeshFinal::CBlendShapeFinal &shape,
                              const TAttributeValues &values, bool useTangentSpace)
{
    const std::optional<size_t> normal = findAttribute(values, CVertexBuffer::Normal);
    const std::optional<size_t> color = findAttribute(values, CVertexBuffer::PrimaryColor);
    const std::optional<size_t> uv = findAttribute(values, CVertexBuffer::TexCoord0);
    const std::optional<size_t> tangent = findTangentAttribute(values);

    CMorphTarget target;
    CDeltaList<CVector> positions;
    CDeltaList<CVector> normals;
    CDeltaList<CVector> tangents;
    CDeltaList<CUV> uvs;
    CDeltaList<TMRMAttribute> colors;
    for (size_t wedge = 0; wedge < base.size(); ++wedge)
    {
        const auto deltaOf = [&](std::optional<size_t> attribute) {
            return attribute ? shape.attributesOf(wedge)[*attribute] - base.attributesOf(wedge)[*attribute]
                             : TMRMAttribute();
        };
        const auto offerVector = [](CDeltaList<CVector> &list, const CVector &delta)
        { return list.offer(delta, delta.norm() > MinVectorDelta); };

        const TMRMAttribute uvDelta = deltaOf(uv);
        const TMRMAttribute bytes = deltaOf(color);
        // Colors run from 0 to 255 in a wedge and from 0 to 1 in the target. In one channel a
        // change of 2 gives 0.0078 and is dropped, a change of 3 gives 0.0118 and counts.
        const TMRMAttribute colorDelta(bytes.x / 255, bytes.y / 255, bytes.z / 255, bytes.w / 255);

        // Joined with |= and not ||, because each list must get its offer. A skipped one would
        // keep the delta of an earlier wedge.
        bool changed = offerVector(positions, shape.Positions[wedge] - base.Positions[wedge]);
        changed |= offerVector(normals, deltaOf(normal).toVector());
        changed |= offerVector(tangents, useTangentSpace ? deltaOf(tangent).toVector() : CVector::Null);
        changed |= uvs.offer({uvDelta.x, uvDelta.y}, uvDelta.x * uvDelta.x + uvDelta.y * uvDelta.y > MinSquaredDelta);
        changed |= colors.offer(colorDelta, colorDelta.dot(colorDelta) > MinSquaredDelta);
        if (!changed)
            continue;

        target.VertexIndices.push_back(uint32(wedge));
        positions.keep();
        normals.keep();
        tangents.keep();
        uvs.keep();
        colors.keep();
    }

    target.PositionDeltas = positions.take();
    target.NormalDeltas = normals.take();
    target.TangentDeltas = tangents.take();
    target.UVDeltas = uvs.take();
    for (const TMRMAttribute &delta : colors.take())
        target.ColorDeltas.emplace_back(delta.x, delta.y, delta.z, delta.w);
    return target;
}

} // namespace KV3D
