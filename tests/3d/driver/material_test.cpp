/*
 * Checks that materials survive storage, and that their texture matrices, stage settings and
 * driver support follow the rules their callers rely on. The storage tests build a record by hand
 * or from a material, read it, write it again and compare the bytes, so a field that is lost or
 * given another default shows up as a difference. The matrix tests set a matrix on an enabled
 * stage and take it apart again. The remaining tests change one setting at a time and look at the
 * packed mode, the touched flags or the driver's answer.
 */
#include "support/3d/recording_driver.h"
#include "support/records.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/texture/texture_blend.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/3d/texture/texture_cube.h"
#include "wyx/3d/texture/texture_emboss.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/3d/texture/texture_multi_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// A material without textures, with one light map, addressing modes and default lighting.
Bytes materialOfVersion(uint32 version)
{
    // Later versions insert fields in the middle as well as at the end, so the order of these
    // steps is the stored layout. For example, version 2 adds a float before the stages, and
    // version 4 adds four bytes after the light maps.
    CBytes bytes = CBytes().u8(version).u32(3, 0x80000444, 2, 3, 5).f32(0).u8(1, 2, 3, 4);
    bytes.u8(0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 128, 0, 0, 0, 255);
    if (version >= 2)
        bytes.f32(10);
    if (version >= 5)
        bytes.f32(0.5);
    if (version >= 8)
        bytes.u16(0);
    for (int stage = 0; stage < 4; ++stage)
    {
        bytes.u64(0);
        // The newest layout is tested first, because a version of 9 would also satisfy the second
        // condition. Version 0 stores nothing here beyond the 64-bit 0 of a stage without a
        // texture.
        if (version >= 9)
            bytes.u8(1, 0, 0, 1, 0, 1, 0, 1, 0, 2, 1, 2, 1, 2).fill(4, 255);
        else if (version >= 1)
            bytes.u8(1, 0, 0, 1, 0, 1, 0, 2, 1, 2).fill(4, 255);
    }
    if (version >= 7)
        bytes.u32(1).u8(1).u8(5, 6, 7, 8).fill(4, 255).fill(4).u64(0).u8(0);
    else if (version >= 3)
        bytes.u32(1).u8(5, 6, 7, 8).u64(0);
    return bytes.fill(version >= 4 ? 4 : 0);
}

TEST(Material, ReadsEveryVersionWithDefaultsForWhatItLacks)
{
    for (uint32 version = 0; version <= 9; ++version)
    {
        SCOPED_TRACE(version);
        auto material = readStored<CMaterial>(materialOfVersion(version));
        EXPECT_EQ(material.getLightMaps().size(), version >= 3 ? 1u : 0u);
        // Records before version 3 hold no light map, so one is added by hand; otherwise the
        // rewritten bytes could not match the newest record.
        if (version < 3)
            material.setLightMapFactor(0, {5, 6, 7, 8});
        // Writing uses the newest layout whatever was read, so equality proves the defaults. A
        // version 0 record, for instance, must come back with 10 and 0.5 in the two floats it
        // lacks.
        EXPECT_EQ(storedBytes(material), materialOfVersion(9));
        expectEveryCutThrows<CMaterial>(materialOfVersion(version), 5);
    }
}

TEST(Material, WithEveryKindOfTextureIsWrittenAgainToTheSameBytes)
{
    // Comes before the round trip so that the reader can make the texture classes again.
    register3dSerialClasses();
    auto *bump = new CTextureBump;
    bump->setHeightMap(new CTextureFile("Maps\\Height.TGA"));
    auto *emboss = new CTextureEmboss;
    // The emboss texture uses the bump's height map, and the bump itself sits on stages 0 and 3.
    // The reader must restore such sharing as one object, not as equal copies.
    emboss->setHeightMap(bump->getHeightMap());
    auto *blend = new CTextureBlend;
    blend->setBlendTexture(0, emboss);
    blend->setBlendTexture(1, new CTextureMultiFile(2));
    auto *group = new CTextureGrouped;
    CTextureGrouped::TMember members[] = {new CTextureBlank};
    group->setTextures(members);
    auto *cube = new CTextureCube;
    cube->setTexture(1, blend);
    cube->setTexture(4, group);

    CMaterial material;
    material.setTexture(0, bump);
    material.setTexture(1, cube);
    material.setTexture(3, bump);
    material.enableUserTexMat(2);
    CMatrix matrix;
    matrix.scale({2, 1, 1});
    material.setUserTexMat(2, matrix);

    const auto read = readStored<CMaterial>(storedBytes(material));
    EXPECT_EQ(storedBytes(read), storedBytes(material));
    EXPECT_EQ(read.getTexture(0), read.getTexture(3));

    std::array<float, 5> parts{};
    read.decompUserTexMat(2, parts[0], parts[1], parts[2], parts[3], parts[4]);
    // Scaling is taken about the middle: 0.5 + 2 (u - 0.5 - t) equals the plain 2u when t = -0.25,
    // which is why a pure scale has a translation.
    EXPECT_EQ(parts, (std::array<float, 5>{-0.25f, 0, 0, 2, 1}));
}

TEST(Material, DecomposesAUserMatrixIntoTheParametersThatBuildIt)
{
    // uTrans, vTrans, wRot, uScale, vScale; the matrix turns by wRot and scales about the middle of the texture, with
    // V counted upwards.
    const std::array<float, 5> cases[] = {
        {0.1f, 0.2f, 0.5f, 2, 1}, {0, 0, 2.5f, 1, 3}, {0.3f, -0.2f, 4, 0.5f, 2}, {0, 0, 1, 1, 1}, {0.25f, 0, 0, 1, 1}};
    for (const auto &[uTrans, vTrans, wRot, uScale, vScale] : cases)
    {
        const float cosine = std::cos(wRot);
        const float sine = std::sin(wRot);
        const CVector middle(0.5f, 0.5f, 0);
        CMatrix turn;
        turn.setRot({uScale * cosine, vScale * sine, 0}, {-uScale * sine, vScale * cosine, 0}, CVector::K);
        // The rotation part must be set before this line, since mulVector uses it to find the
        // offset. A point p goes to middle + M (p - middle - translation), so the translation acts
        // before the turn and the scale.
        turn.setPos(middle + turn.mulVector(-middle - CVector(uTrans, vTrans, 0)));
        CMatrix flipV;
        // Maps v to 1 - v and is its own inverse, so the same matrix serves on both sides of the
        // product.
        flipV.setRot(CVector::I, -CVector::J, CVector::K);
        flipV.setPos(CVector::J);

        CMaterial material;
        material.enableUserTexMat(1);
        material.setUserTexMat(1, flipV * turn * flipV);
        std::array<float, 5> parts{};
        material.decompUserTexMat(1, parts[0], parts[1], parts[2], parts[3], parts[4]);
        const std::array<float, 5> expected{uTrans, vTrans, wRot, uScale, vScale};
        // Angles come back without a negative wrap: 4 radians is expected as 4, not as 4 - 2 pi.
        for (size_t part = 0; part < parts.size(); ++part)
            EXPECT_NEAR(parts[part], expected[part], 1e-5f) << "part " << part << " of rotation " << wRot;
    }
}

TEST(Material, TellsTheDriverOfAChangedThirdArgument)
{
    CMaterial material;
    material.texEnvArg2Alpha(1, CMaterial::TTexSource::Constant, CMaterial::InvSrcAlpha);
    EXPECT_EQ(material.getTexEnvMode(1), 0xF9811101);
    // An exact comparison, so a setter that raised further flags would fail too.
    EXPECT_EQ(material.getTouched(), 0x2000u);
}

TEST(Material, NeedsEnoughStagesAndAllThatItsOperatorsBuildOn)
{
    CRecordingDriver driver;
    CMaterial material;
    for (uint32 stage = 0; stage < 3; ++stage)
        material.setTexture(stage, new CTextureBlank);
    material.texEnvOpAlpha(2, CMaterial::TTexOperator::MixByConstant);
    // The same material on the same driver is accepted or refused by the last argument alone. With
    // that argument at false, taking away one capability is enough to refuse it.
    EXPECT_TRUE(material.isSupportedByDriver(driver, false));
    EXPECT_FALSE(material.isSupportedByDriver(driver, true));
    driver.Caps.Operator9 = false;
    EXPECT_FALSE(material.isSupportedByDriver(driver, false));
}

TEST(Material, KeepsItsAddressingModesWhenEnabledAgainAndAUserMatrixOnEveryStage)
{
    CMaterial material;
    material.enableTexAddrMode();
    material.setTexAddressingMode(1, 7);
    material.enableTexAddrMode();
    EXPECT_EQ(material.getTexAddressingMode(1), 7);
    material.enableTexAddrMode(false);
    material.enableTexAddrMode();
    EXPECT_EQ(material.getTexAddressingMode(1), 0) << "enabling after a pause starts again from 0";

    CMatrix matrix;
    matrix.scale({3, 1, 1});
    material.enableUserTexMat(3);
    material.setUserTexMat(3, matrix);
    EXPECT_EQ(material.getUserTexMat(3).mulVector(CVector::I), CVector(3, 0, 0));
}

} // namespace
