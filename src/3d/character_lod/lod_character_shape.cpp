/*
 * Holds a character's mesh, the vertices that its bones influence and its animations, whose
 * positions are packed into 16-bit coordinates with one step per axis and animation. buildMesh()
 * starts the shape afresh, and addAnim() then adds animations that must fit its vertex count.
 * getAnimKey() hands back packed positions together with the step that unpacks them. serial()
 * passes the same data through a stream and ends by checking the counts and indices that the other
 * methods rely on.
 */
#include "wyx/3d/character_lod/lod_character_shape.h"

#include "stored_maps.h"
#include "wyx/3d/character_lod/lod_character_shape_build.h"
#include "wyx/3d/mesh/mesh_buffers.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <cmath>

using KVMISC::Exception;
using KVMISC::fourLetters;

namespace KV3D
{
namespace
{

/// The step at which sixteen bits just reach the furthest finite position on each axis. An infinite one would make
/// the step infinite, and every position of the animation with it; it is packed at the edge instead.
CVector computeUnpackScale(const std::vector<CVector> &positions)
{
    const auto reachOf = [](float coordinate) { return std::isfinite(coordinate) ? std::abs(coordinate) : 0.f; };
    // This least reach keeps the step above zero on an axis where every position is 0, since
    // packCoordinate() divides by the step.
    CVector reach(0.01f, 0.01f, 0.01f);
    for (const CVector &position : positions)
        reach.setComponentMax(reach, {reachOf(position.x), reachOf(position.y), reachOf(position.z)});
    return reach * (1.0f / 32767);
}

// With a furthest position of 2 the step is 2 / 32767, and 1 is packed as floor(16383.5) = 16383.
sint16 packCoordinate(float value, float step)
{
    return static_cast<sint16>(std::clamp(KVMISC::floorToInt(value * (1 / step)), -32767, 32767));
}

} // namespace

// The tests on counts run before the shape is cleared, so a build they reject leaves the old shape
// in place. Clearing drops the animations too, as their keys fit only the former vertex count.
void CLodCharacterShape::buildMesh(const std::string &name, const CLodCharacterShapeBuild &build)
{
    build.checkMesh();
    if (build.TriangleIndices.empty() || build.SkinWeights.size() != build.Vertices.size())
        throw Exception("The character LOD " + name + " has no triangle, or not one skin weight for each vertex");

    *this = {};
    _Name = name;
    _NumVertices = static_cast<uint32>(build.Vertices.size());
    _NumTriangles = static_cast<uint32>(build.TriangleIndices.size() / 3);
    _TriangleIndices.assign(build.TriangleIndices.begin(), build.TriangleIndices.end());
    _UVs = build.UVs;
    _Normals = build.Normals;

    for (const std::string &boneName : build.BoneNames)
    {
        // The bone count is read before push_back(), so it is the index the new bone gets. A
        // repeated name keeps its first index.
        _BoneMap.emplace(boneName, getNumBones());
        _Bones.push_back({boneName});
    }
    for (uint32 vertex = 0; vertex < _NumVertices; ++vertex)
    {
        const auto &[boneIds, weights] = build.SkinWeights[vertex];
        // Reading stops at the first weight that is not positive, so a vertex's used slots must
        // come first: 0.7, 0.3, 0 gives two influences.
        for (size_t slot = 0; slot < weights.size() && weights[slot] > 0; ++slot)
        {
            if (boneIds[slot] >= _Bones.size())
                throw Exception("A vertex of the character LOD " + name + " follows a bone that has no name");
            _Bones[boneIds[slot]].Influences.push_back({vertex, weights[slot]});
        }
    }
}

// Returns false and changes nothing for a name already present; throws when the number of
// positions is not NumKeys times the vertex count.
bool CLodCharacterShape::addAnim(const CAnimBuild &animBuild)
{
    if (_AnimMap.contains(animBuild.Name))
        return false;
    if (animBuild.NumKeys == 0 || animBuild.Keys.size() != uint64{animBuild.NumKeys} * _NumVertices)
        throw Exception("The keys of the animation " + animBuild.Name + " do not fit the character LOD");

    // A length of zero or less becomes 0.001, which keeps 1 / length finite.
    const float length = animBuild.AnimLength > 0 ? animBuild.AnimLength : 0.001f;
    const CVector step = computeUnpackScale(animBuild.Keys);
    CAnim anim{animBuild.Name, animBuild.NumKeys, length, 1 / length, step};
    anim.Keys.reserve(animBuild.Keys.size());
    for (const CVector &key : animBuild.Keys)
        anim.Keys.push_back(
            {packCoordinate(key.x, step.x), packCoordinate(key.y, step.y), packCoordinate(key.z, step.z)});

    // Comes before the move, which takes the name away, and before the push, which changes the
    // size stored here.
    _AnimMap.emplace(anim.Name, _Anims.size());
    _Anims.push_back(std::move(anim));
    return true;
}

sint32 CLodCharacterShape::getBoneIdByName(const std::string &name) const
{
    return findIndexByName(_BoneMap, name);
}

sint32 CLodCharacterShape::getAnimIdByName(const std::string &name) const
{
    return findIndexByName(_AnimMap, name);
}

std::span<const CLodCharacterShape::CPackedPos> CLodCharacterShape::getAnimKey(uint32 animId, double time,
                                                                               bool wrapMode,
                                                                               CVector &unpackScale) const
{
    KV_TIMED_SCOPE("KV3D_LodCharacterShape_getAnimKey");
    if (animId >= _Anims.size())
        return {};
    const CAnim &anim = _Anims[animId];
    unpackScale = anim.UnPackScaleFactor;

    const float wrapped = wrapMode ? std::fmod(float(time), anim.AnimLength) : float(time);
    const float progress = anim.OOAnimLength * std::min(wrapped, anim.AnimLength);
    const size_t key = std::clamp<sint64>(KVMISC::floorToInt(float(anim.NumKeys) * progress), 0, anim.NumKeys - 1);
    // Each key holds all vertices in a row: with 100 vertices, key 2 is entries 200 to 299.
    return std::span(anim.Keys).subspan(key * _NumVertices, _NumVertices);
}

// Marks each vertex the bone influences, whatever the weight, and leaves the others, so calls for
// several bones add up. at() throws if alphas is too short.
void CLodCharacterShape::addBoneAlpha(uint32 boneId, std::vector<uint8> &alphas) const
{
    if (boneId < _Bones.size())
        for (const CVertexInfluence &influence : _Bones[boneId].Influences)
            alphas.at(influence.VertexId) = 255;
}

void CLodCharacterShape::CPackedPos::serial(IStream &stream)
{
    stream.serial(x, y, z);
}

void CLodCharacterShape::CVertexInfluence::serial(IStream &stream)
{
    stream.serial(VertexId, Influence);
}

void CLodCharacterShape::CBoneInfluence::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Name, Influences);
}

void CLodCharacterShape::CAnim::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Name, NumKeys, AnimLength, OOAnimLength, UnPackScaleFactor, Keys);
}

void CLodCharacterShape::serial(IStream &stream)
{
    stream.serialMagicCheck(fourLetters("WYX_"));
    stream.serialMagicCheck(fourLetters("CLOD"));
    stream.serialMagicCheck(fourLetters("SHAP"));
    const uint32 version = stream.serialClassVersion(1);
    stream.serial(_Name, _NumVertices, _NumTriangles, _Bones, _BoneMap);
    serialTriangles(stream);
    stream.serial(_Anims, _AnimMap);
    if (version >= 1)
        stream.serial(_UVs, _Normals);
    else
    {
        // Nothing in the record stands for these, so that a bank of many such shapes could claim any memory.
        stream.checkCount(_NumVertices);
        stream.claimUnstoredBytes(uint64{_NumVertices} * (sizeof(CUV) + sizeof(CVector)));
        _UVs.assign(_NumVertices, {});
        _Normals.assign(_NumVertices, CVector::K);
    }
    checkStoredIndices(stream);
}

// Indices travel as 32 bits and are checked before narrowing, since 65537 would otherwise turn
// into 1.
void CLodCharacterShape::serialTriangles(IStream &stream)
{
    std::vector<uint32> wide(_TriangleIndices.begin(), _TriangleIndices.end());
    stream.serial(wide);
    stream.checkData(wide.size() == uint64{_NumTriangles} * 3 && allBelow(wide, std::min(_NumVertices, 0x10000u)),
                     "the triangles of a character LOD disagree with its counts");
    _TriangleIndices.assign(wide.begin(), wide.end());
}

// getAnimKey() depends on these tests: with no key its limit NumKeys - 1 would wrap, and with too
// few positions its span would run past them.
void CLodCharacterShape::checkStoredIndices(const IStream &stream) const
{
    stream.checkData(_UVs.size() == _NumVertices && _Normals.size() == _NumVertices,
                     "a character LOD has not one UV and one normal for each vertex");
    for (const CBoneInfluence &bone : _Bones)
        for (const CVertexInfluence &influence : bone.Influences)
            stream.checkData(influence.VertexId < _NumVertices, "a bone of a character LOD moves no vertex");
    for (const CAnim &anim : _Anims)
        stream.checkData(anim.NumKeys > 0 && anim.Keys.size() == uint64{anim.NumKeys} * _NumVertices,
                         "the keys of an animation do not fit their character LOD");
    checkIndexMap(stream, _BoneMap, _Bones.size());
    checkIndexMap(stream, _AnimMap, _Anims.size());
}

} // namespace KV3D
