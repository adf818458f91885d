#pragma once

#include "wyx/3d/mesh/mesh.h"

#include <string>
#include <vector>

namespace KV3D
{

/// A character's lowest level of detail as its artist made it: the content of a ".clod" file.
class CLodCharacterShapeBuild
{
public:
    /// The point of the surface that one texel shows.
    struct CPixelInfo
    {
        CVector Pos;
        CVector Normal;

        bool operator==(const CPixelInfo &) const = default;
        void serial(IStream &stream);
    };

    /// Of a texel that no triangle covers.
    static constexpr CPixelInfo EmptyPixel{{0, 0, 0}, {1000, 0, 0}};

    // One for each vertex.
    std::vector<CVector> Vertices;
    std::vector<CMesh::CSkinWeight> SkinWeights;
    std::vector<CUV> UVs;
    std::vector<CVector> Normals;

    std::vector<std::string> BoneNames;
    std::vector<uint32> TriangleIndices;

    /// Fills the texel table from the selected triangles; a selection of another size than theirs takes them all.
    /// `textureOverSample` counts samples a texel.
    void compile(const std::vector<bool> &triangleSelection, uint32 textureOverSample = 16);

    /// Row by row; null while there is none.
    const CPixelInfo *getTextureInfoPtr() const { return _TextureInfo.empty() ? nullptr : _TextureInfo.data(); }
    uint32 getTextureInfoWidth() const { return _TextureInfoWidth; }
    uint32 getTextureInfoHeight() const { return _TextureInfoHeight; }

    /// Throws Exception unless every vertex has a UV and a normal, and every triangle three of the vertices.
    void checkMesh() const;

    void serial(IStream &stream);

private:
    std::vector<CPixelInfo> _TextureInfo;
    uint32 _TextureInfoWidth = 0;
    uint32 _TextureInfoHeight = 0;
};

} // namespace KV3D
