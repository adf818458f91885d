#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

#include <map>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CLodCharacterShapeBuild;

/// A small mesh with every vertex of every animation key worked out in advance, so that drawing it needs no skinning.
class CLodCharacterShape
{
public:
    struct CPackedPos
    {
        sint16 x = 0;
        sint16 y = 0;
        sint16 z = 0;

        void serial(IStream &stream);
    };

    struct CAnimBuild
    {
        std::string Name;
        uint32 NumKeys = 0;
        /// In seconds.
        float AnimLength = 0;
        /// All the vertices of the first key, then those of the second, and so on.
        std::vector<CVector> Keys;
    };

    /// Drops the animations too. Throws Exception for a build that is empty or inconsistent.
    void buildMesh(const std::string &name, const CLodCharacterShapeBuild &build);

    /// False when the name is taken. Throws Exception unless there are keys, each with all the vertices.
    bool addAnim(const CAnimBuild &animBuild);

    const std::string &getName() const { return _Name; }
    uint32 getNumVertices() const { return _NumVertices; }
    uint32 getNumTriangles() const { return _NumTriangles; }
    uint32 getNumBones() const { return static_cast<uint32>(_Bones.size()); }
    const std::vector<uint16> &getTriangleArray() const { return _TriangleIndices; }
    const std::vector<CUV> &getUVs() const { return _UVs; }
    const std::vector<CVector> &getNormals() const { return _Normals; }

    /// -1 for an unknown name.
    sint32 getBoneIdByName(const std::string &name) const;
    sint32 getAnimIdByName(const std::string &name) const;

    /// The vertices at that time, to be multiplied by `unpackScale`; none for an unknown animation.
    std::span<const CPackedPos> getAnimKey(uint32 animId, double time, bool wrapMode, CVector &unpackScale) const;

    /// Hides every vertex; the second shows those that one bone moves, and ignores an unknown bone.
    void startBoneAlpha(std::vector<uint8> &alphas) const { alphas.assign(_NumVertices, 0); }
    void addBoneAlpha(uint32 boneId, std::vector<uint8> &alphas) const;

    void serial(IStream &stream);

private:
    struct CVertexInfluence
    {
        uint32 VertexId = 0;
        float Influence = 0;

        void serial(IStream &stream);
    };

    struct CBoneInfluence
    {
        std::string Name;
        std::vector<CVertexInfluence> Influences;

        void serial(IStream &stream);
    };

    struct CAnim
    {
        std::string Name;
        uint32 NumKeys = 0;
        float AnimLength = 0;
        float OOAnimLength = 0;
        CVector UnPackScaleFactor;
        std::vector<CPackedPos> Keys;

        void serial(IStream &stream);
    };

    void serialTriangles(IStream &stream);
    void checkStoredIndices(const IStream &stream) const;

    std::string _Name;
    uint32 _NumVertices = 0;
    uint32 _NumTriangles = 0;
    std::vector<CUV> _UVs;
    std::vector<CVector> _Normals;
    std::vector<CBoneInfluence> _Bones;
    std::map<std::string, uint32> _BoneMap;
    std::vector<uint16> _TriangleIndices;
    std::vector<CAnim> _Anims;
    std::map<std::string, uint32> _AnimMap;
};

} // namespace KV3D
