/*
 * Writes the files of one skinned character: a skeleton, a progressive mesh, a low proxy, a
 * swaying animation and the data for its recoloured skins. The mesh and the proxy are both built
 * from describeLimb with the bone count that the skeleton uses, and the animation finds its bone
 * by the name given there. Nothing is passed between the steps but files and these shared names,
 * so a change of the bones has to reach all of them.
 */
#include "3d/tint_catalog_packer/hls_bank_texture_info.h"
#include "support/3d/progressive_meshes.h"
#include "support/3d/tracks.h"
#include "support/pictures.h"
#include "world.h"
#include "wyx/3d/character_lod/lod_character_shape_build.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/skeleton/skeleton_shape.h"
#include "wyx/misc/file/whole_file.h"

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

// The valley's one inhabitant is a worm that stands on its tail and sways.
namespace SAMPLE
{

namespace
{

constexpr uint32 NumBones = 3;

void writeSkeleton()
{
    std::vector<CBoneDesc> bones(NumBones);
    for (sint32 index = 0; CBoneDesc & bone : bones)
    {
        // A chain along the z axis: bone 0 has father -1, the root's, and each later one stands
        // one unit above its father. Bone 2 so rests at height 2, which its inverse bind matrix
        // takes back with a shift of -2.
        bone.Name = "bone" + std::to_string(index);
        bone.FatherId = index - 1;
        bone.DefaultPosTrack = CTrackDefaultVector(index == 0 ? CVector::Null : CVector::K);
        bone.InverseBindMatrix.setPos(CVector::K * -float(index));
        ++index;
    }
    CSkeletonShape skeleton;
    skeleton.buildFromDescs(bones);
    writeShapeFile(prepare("worm/worm.skel"), skeleton);
}

/// What stands in for the worm in a distant crowd.
void writeProxy()
{
    const CMeshBuildData limb = describeLimb(NumBones, 1, 4);
    CLodCharacterShapeBuild proxy;
    proxy.BoneNames = limb.BonesNames;
    for (const CMesh::CFace &face : limb.Faces)
    {
        // Coordinates and normals belong to a face's corner, positions and weights to a shared
        // vertex. Each corner therefore becomes a vertex of its own, and the indices simply count
        // up.
        for (const CMesh::CCorner &corner : face.Corner)
        {
            proxy.TriangleIndices.push_back(static_cast<uint32>(proxy.Vertices.size()));
            proxy.Vertices.push_back(limb.Vertices[corner.Vertex]);
            proxy.SkinWeights.push_back(limb.SkinWeights[corner.Vertex]);
            proxy.UVs.emplace_back(corner.Uvws[0].x, corner.Uvws[0].y);
            proxy.Normals.push_back(corner.Normal);
        }
    }
    proxy.compile({});
    writeRecord("worm/worm.clod", proxy);
}

void writeAnimation()
{
    // The last key repeats the first, so the sway can loop without a jump.
    const auto lean = [](float angle) { return CKey<CQuat>{CQuat(CVector::I, angle)}; };
    auto sway = keyedTrack<CTrackKeyFramerLinearQuat>({{0, lean(-0.4f)}, {1, lean(0.4f)}, {2, lean(-0.4f)}});
    writeRecord(prepare("animations/sway.anim"), *animationOf("bone1.rotquat", std::move(sway)));
}

void writeSkinColors()
{
    writeTexture("maps/worm.tga", 32, 220, 120, 120);

    CHLSBankTextureInfo skin;
    skin.Base.build(plainPicture(32, 32, CRGBA(220, 120, 120)));
    // Stripes of four white rows and four black ones. Each instance below holds one triple, for
    // this one mask.
    skin.Masks.emplace_back().build(
        paintPicture(32, 32, [](uint32, uint32 y) { return y % 8 < 4 ? CRGBA::White : CRGBA::Black; }));
    skin.Instances = {{"worm_green.tga", {{120, 0, 0}}}, {"worm_blue.tga", {{240, 0, 0}}}};
    writeRecord("worm/worm.hlsinfo", skin);
}

} // namespace

void writeCharacter()
{
    // Goes first, since it creates the worm folder that the shape, the proxy and the skin colours
    // are written to without `prepare`.
    writeSkeleton();
    writeShapeFile("worm/worm.shape",
                   *makeProgressiveMesh<CMeshMRMSkinned>(describeLimb(NumBones), {.NumLods = 4, .Divisor = 4},
                                                         {makeMaterial("worm.tga")}));
    writeProxy();
    writeAnimation();
    writeSkinColors();
}

} // namespace SAMPLE
