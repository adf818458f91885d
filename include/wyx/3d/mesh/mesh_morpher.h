#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CAnimatedMorph;
class CVertexBuffer;
struct CRawSkinVertex;

/// One blend shape. Each list of deltas is empty, or has one entry for each of `VertexIndices`.
struct CMorphTarget
{
    std::string Name;
    std::vector<CVector> PositionDeltas;
    std::vector<CVector> NormalDeltas;
    std::vector<CVector> TangentDeltas;
    /// For the first set of texture coordinates.
    std::vector<CUV> UVDeltas;
    std::vector<KVMISC::CColorF> ColorDeltas;
    std::vector<uint32> VertexIndices;

    /// Whether the lists agree, and name only vertices of a buffer of that size.
    bool fits(uint32 vertexCount) const;
    void serial(IStream &stream);
};

/// Applies the blend shapes of a geometry with the factors of one instance, undoing those of the one before.
/// Factors are percentages in the order of `BlendShapes`; a missing one is 0. The buffers and arrays are borrowed
/// from the geometry, which sets them up before each update.
class CMeshMorpher
{
public:
    using TFactors = std::span<const CAnimatedMorph>;

    std::vector<CMorphTarget> BlendShapes;

    /// The first update fills `source` from `dest`.
    void setupBuffers(CVertexBuffer *source, CVertexBuffer *dest, bool useTangentSpace);
    /// The arrays are the bind pose that skinning reads. Any may be null or empty.
    void setupSkinnedBuffers(CVertexBuffer *source, CVertexBuffer *dest, bool useTangentSpace,
                             std::vector<CVector> *positions, std::vector<CVector> *normals,
                             std::vector<CVector> *tangents);

    void update(TFactors factors);
    /// Moves the bind-pose arrays; only texture coordinates and colours change in the buffer.
    void updateSkinned(TFactors factors);
    /// `links` gives, for each vertex of `vbOri`, the raw vertex that stands for it or null.
    void updateRawSkin(const CVertexBuffer *vbOri, std::span<CRawSkinVertex *const> links, TFactors factors) const;

    void serial(IStream &stream);
    /// For the geometry, once it has read its vertices. Throws EInvalidDataStream unless every shape fits them.
    void checkBlendShapes(const IStream &stream, uint32 vertexCount) const;

private:
    enum class TVertexState : uint8
    {
        Original = 1,
        Morphed = 2
    };

    void morph(TFactors factors, bool skinned);
    bool captureOriginal();
    void restoreMorphedVertices(bool skinned);
    void applyBlendShape(const CMorphTarget &shape, float factor, bool skinned);

    CVertexBuffer *_VBOri = nullptr;
    CVertexBuffer *_VBDst = nullptr;
    std::vector<CVector> *_SkinPositions = nullptr;
    std::vector<CVector> *_SkinNormals = nullptr;
    std::vector<CVector> *_SkinTangents = nullptr;
    bool _UseTangentSpace = false;
    std::vector<TVertexState> _VertexStates;
};

} // namespace KV3D
