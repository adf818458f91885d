/*
 * Checks the blending, depth and texture stage set-up of particle materials, and the
 * second-texture logic of multi-textured particles. The material tests go through CPSMaterial's
 * setters and read the CMaterial it holds; the drawing tests run setupMaterial against a recording
 * driver whose Caps decide how a bump map is drawn. Their results are read from the material's
 * stages, the vertex buffer's UV routing and the matrices kept in the driver's State. Caps have to
 * be filled in before setupMaterial, since the set-up is chosen from them. Stored records are
 * spelled out as literal bytes and compared through the write and read helpers.
 */
#include "support/3d/recording_driver.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "wyx/3d/driver/vertex_buffer.h"
#include "wyx/3d/particle/kinds/ps_material.h"
#include "wyx/3d/particle/kinds/ps_multi_textured_particle.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace KV3D;
using KVTEST::Bytes;
using KVTEST::CBytes;
using TBlend = CMaterial::TBlend;
using TOperator = CPSMultiTexturedParticle::TOperator;

namespace
{

// Serves any type with a serial method, the same method that read uses. The bytes are copied out
// because the stream that owns them ends with this function.
template <class T>
Bytes write(T &record)
{
    KVMISC::CMemStream stream;
    record.serial(stream);
    return {stream.bytes().begin(), stream.bytes().end()};
}

// Building the stream over existing bytes makes serial read instead of write. The position check
// catches a reader that stops short: one that forgot a trailing float would return normally, but
// stand four bytes before the end.
template <class T>
void read(T &record, const Bytes &bytes)
{
    KVMISC::CMemStream stream{std::span(bytes)};
    record.serial(stream);
    EXPECT_EQ(size_t(stream.getPosition()), bytes.size());
}

// Opens isTouched to the tests and counts wrap mode set-ups. The count shows whether setupMaterial
// did its work again or found the earlier set-up still good, which the material cannot show
// because its stages look the same in both cases.
class CMultiTextured : public CPSMultiTexturedParticle
{
public:
    using CPSMultiTexturedParticle::isTouched;
    int WrapSetups = 0;

protected:
    void setupTexWrapModes(IDriver &) override { ++WrapSetups; }
};

CCountedPtr<ITexture> makeTexture()
{
    // Every call makes a new object, so the tests can tell textures apart by pointer alone. The
    // counted pointer in the return type takes the first reference.
    return new CTextureMem;
}

} // namespace

TEST(PSMaterial, BlendingModesSetFactorsDepthWritesAndAlphaTest)
{
    CPSMaterial fresh;
    EXPECT_EQ(fresh.getBlendingMode(), CPSMaterial::Add);
    EXPECT_FALSE(fresh.getMaterial().getZWrite());

    // AlphaTest is the one row with blending off and depth writes on. Its factors are those of the
    // AlphaBlend row, which the loop sets first.
    const struct
    {
        CPSMaterial::TBlendingMode Mode;
        bool Blend;
        TBlend Source, Destination;
        bool ZWrite, AlphaTest;
    } cases[] = {{CPSMaterial::Add, true, TBlend::One, TBlend::One, false, false},
                 {CPSMaterial::Modulate, true, TBlend::Zero, TBlend::SrcColor, false, false},
                 {CPSMaterial::AlphaBlend, true, TBlend::SrcAlpha, TBlend::InvSrcAlpha, false, false},
                 {CPSMaterial::AlphaTest, false, TBlend::SrcAlpha, TBlend::InvSrcAlpha, true, true}};
    for (const auto &expected : cases)
    {
        CPSMaterial material;
        // Starting from AlphaBlend gives each row a known earlier state, so a mode that left the
        // blend flag, depth writes or alpha test of its predecessor in place would show up.
        material.setBlendingMode(CPSMaterial::AlphaBlend);
        material.setBlendingMode(expected.Mode);
        const CMaterial &mat = material.getMaterial();
        EXPECT_EQ(material.getBlendingMode(), expected.Mode);
        EXPECT_EQ(mat.getBlend(), expected.Blend);
        EXPECT_EQ(mat.getSrcBlend(), expected.Source);
        EXPECT_EQ(mat.getDstBlend(), expected.Destination);
        EXPECT_EQ(mat.getZWrite(), expected.ZWrite);
        EXPECT_EQ(mat.getAlphaTest(), expected.AlphaTest);

        material.setBlendingMode(CPSMaterial::TBlendingMode(7));
        EXPECT_EQ(material.getBlendingMode(), expected.Mode) << "a mode above 3 changes nothing";
    }

    // One and Zero are the factors of none of the four modes, so the mode cannot be worked out
    // from the material. The getter then raises the assertion and still returns a usable value,
    // AlphaTest.
    CPSMaterial odd;
    odd.getMaterial().setBlendFunc(TBlend::One, TBlend::Zero);
    KVTEST::CExpectedAssertion assertion("0");
    EXPECT_EQ(odd.getBlendingMode(), CPSMaterial::AlphaTest);
}

TEST(PSMaterial, StoresModeDepthTestAndOnlyANonZeroBias)
{
    CPSMaterial material;
    material.setBlendingMode(CPSMaterial::AlphaBlend);
    material.enableZTest(true);
    // The record is a version byte of 3, the mode as 32 bits (AlphaBlend is 2) and a flag byte.
    // Bit 0x01 is the depth test. With a zero bias nothing follows, which makes six bytes.
    EXPECT_EQ(write(material), Bytes(CBytes().u8(3).u32(2).u8(0x01)));

    material.getMaterial().setZBias(0.5f);
    material.enableZTest(false);
    // Bit 0x02 says that a bias float follows. The depth test is now off, so 0x01 is gone and the
    // flag byte is 0x02 alone.
    const Bytes withBias = CBytes().u8(3).u32(2).u8(0x02).f32(0.5f);
    EXPECT_EQ(write(material), withBias);

    CPSMaterial readBack;
    read(readBack, withBias);
    EXPECT_EQ(readBack.getBlendingMode(), CPSMaterial::AlphaBlend);
    EXPECT_FALSE(readBack.isZTestEnabled());
    EXPECT_EQ(readBack.getMaterial().getZBias(), 0.5f);

    // Older records are shorter: version 1 ends after the mode, and version 2 adds one byte for
    // the depth test. The end check in read proves that nothing more is asked of them.
    CPSMaterial version1;
    read(version1, CBytes().u8(1).u32(3));
    EXPECT_EQ(version1.getBlendingMode(), CPSMaterial::AlphaTest);
    CPSMaterial version2;
    read(version2, CBytes().u8(2).u32(0).u8(1));
    EXPECT_TRUE(version2.isZTestEnabled());
}

TEST(PSMaterial, ForcedStagesGetTheWhitePixelAndTheConstantColourOnStageOne)
{
    CPSMaterial material;
    CMaterial &mat = material.getMaterial();
    const CCountedPtr<ITexture> own = makeTexture();
    // Stage 0 has a texture that must survive, stage 1 is empty and must be filled, and stage 3
    // lies beyond the two forced stages, so its texture must go.
    mat.setTexture(0, own);
    mat.setTexture(3, own);
    material.forceTexturedMaterialStages(2);
    EXPECT_EQ(mat.getTexture(0), own.get());
    EXPECT_EQ(mat.getTexture(1), CTextureMem::getWhitePixelTexture());
    EXPECT_EQ(mat.getTexture(3), nullptr);

    // The colour enters stage 1 as the second argument of a modulate, so it scales what the stage
    // gets from its other argument, alpha included.
    material.forceModulateConstantColor(true, CRGBA(10, 20, 30, 40));
    EXPECT_EQ(mat.getTexEnv(1).ConstantColor, CRGBA(10, 20, 30, 40));
    EXPECT_EQ(mat.getTexEnvOpRGB(1), CMaterial::TTexOperator::Modulate);
    EXPECT_EQ(mat.getTexEnv(1).get(CTexEnv::SrcArg1RGB), uint32(CMaterial::TTexSource::Constant));
    EXPECT_EQ(mat.getTexEnv(1).get(CTexEnv::OpArg1Alpha), uint32(CMaterial::SrcAlpha));
    // Turning the constant colour off also takes the white pixel away from stage 1, so the stage
    // no longer counts as textured.
    material.forceModulateConstantColor(false, CRGBA::White);
    EXPECT_EQ(mat.getTexture(1), nullptr);
}

TEST(PSMultiTexture, EnablingKeepsTheFirstSettingsAndDisablingDropsTheTextures)
{
    CMultiTextured particle;
    particle.enableMultiTexture();
    EXPECT_EQ(particle.getMainOperation(), TOperator::Modulate);
    particle.setScrollSpeed(1, {0.5f, 0});
    particle.setSecondTexture(makeTexture());
    // A second enable while already enabled must not reset anything: the scroll speed of 0.5 set
    // above has to be there afterwards.
    particle.enableMultiTexture();
    EXPECT_EQ(particle.getScrollSpeed(1).x, 0.5f);

    particle.enableAlternateTex();
    particle.setAlternateSecondTexture(makeTexture());
    // Disabling the main configuration takes the alternate one with it, flag and texture both,
    // although only the main one is named in the call.
    particle.enableMultiTexture(false);
    EXPECT_EQ(particle.getSecondTexture(), nullptr);
    EXPECT_EQ(particle.getAlternateSecondTexture(), nullptr);
    EXPECT_FALSE(particle.isAlternateTexEnabled());
}

TEST(PSMultiTexture, BumpOperatorWrapsTheSecondTextureAndOthersUnwrapIt)
{
    CMultiTextured particle;
    particle.enableMultiTexture();
    const CCountedPtr<ITexture> plain = makeTexture();
    particle.setSecondTexture(plain);
    // The operator is changed after the texture is set, so the setter itself has to wrap the
    // texture already held. The plain texture becomes the height map of the new bump texture.
    particle.setMainOperation(TOperator::EnvBumpMap);
    auto *bump = dynamic_cast<CTextureBump *>(particle.getSecondTexture());
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->getHeightMap(), plain.get());
    // Leaving the bump operator must give back the very same object, not a copy; the height map
    // inside the wrapper is what makes that possible.
    particle.setMainOperation(TOperator::Modulate);
    EXPECT_EQ(particle.getSecondTexture(), plain.get());
}

// A configuration can be given the bump operator and a texture before it is enabled. The texture
// is wrapped at once, but enabling starts from a colour operator, so the wrapper has to be undone
// then or a bump map would be modulated as a colour.
TEST(PSMultiTexture, EnablingAConfigurationWhoseBumpMapWasChosenFirstPutsItsHeightMapBack)
{
    const struct
    {
        const char *Configuration;
        std::function<void(CMultiTextured &, ITexture *)> ChooseBumpMap;
        std::function<void(CMultiTextured &)> Enable;
        std::function<ITexture *(const CMultiTextured &)> Second;
    } cases[] = {
        {"main",
         [](CMultiTextured &particle, ITexture *texture)
         {
             particle.setMainOperation(TOperator::EnvBumpMap);
             particle.setSecondTexture(texture);
         },
         [](CMultiTextured &particle) { particle.enableMultiTexture(); },
         [](const CMultiTextured &particle) { return particle.getSecondTexture(); }},
        {"alternate",
         [](CMultiTextured &particle, ITexture *texture)
         {
             // The main configuration is on and uses Add here, so the only bump map in this row
             // belongs to the alternate configuration, which is still off.
             particle.enableMultiTexture();
             particle.setMainOperation(TOperator::Add);
             particle.setAlternateOperation(TOperator::EnvBumpMap);
             particle.setAlternateSecondTexture(texture);
         },
         [](CMultiTextured &particle) { particle.enableAlternateTex(); },
         [](const CMultiTextured &particle) { return particle.getAlternateSecondTexture(); }},
    };
    for (const auto &[configuration, chooseBumpMap, enable, second] : cases)
    {
        const CCountedPtr<ITexture> plain = new CTextureFile("height.tga");
        CMultiTextured particle;
        chooseBumpMap(particle, plain);
        // Confirms the starting state. Without a wrapper here, the check after enabling would pass
        // without having tested anything.
        ASSERT_NE(dynamic_cast<CTextureBump *>(second(particle)), nullptr) << configuration;
        enable(particle);
        EXPECT_EQ(second(particle), plain.get()) << configuration << ": modulated as a colour texture";

        // A driver without bump support draws the alternate configuration under the bump operator.
        if (std::string(configuration) == "alternate")
            particle.setMainOperation(TOperator::EnvBumpMap);
        // With neither addressing modes nor the bump operator, the alternate row draws its
        // alternate texture. The main row no longer uses the bump operator and draws its second
        // texture as usual, so both expect the plain texture on stage 1.
        KVTEST::CRecordingDriver driver;
        driver.Caps.AddressingModes = 0;
        driver.Caps.Operator8 = false;
        CMaterial material;
        CVertexBuffer buffer;
        const CCountedPtr<ITexture> primary = makeTexture();
        particle.setupMaterial(primary, driver, material, buffer);
        EXPECT_EQ(material.getTexture(1), plain.get()) << configuration;

        // A stored object carries its class name, so the absence of that name in the bytes shows
        // that no wrapper was written in place of the plain texture.
        const Bytes stored = write(particle);
        const std::string bumpClass = "CTextureBump";
        EXPECT_EQ(std::search(stored.begin(), stored.end(), bumpClass.begin(), bumpClass.end()), stored.end())
            << configuration << ": no bump map is stored";
    }
}

TEST(PSMultiTexture, SetsUpTheBumpOperatorForWhatTheDriverOffers)
{
    const CCountedPtr<ITexture> primary = makeTexture();
    // Draws a new particle once with the given driver and returns whether that driver makes it
    // fall back to the alternate configuration. A set-up runs the wrap hook once and clears the
    // touched state.
    auto setUp = [&](KVTEST::CRecordingDriver &driver, CMaterial &material, CVertexBuffer &buffer)
    {
        CMultiTextured particle;
        particle.enableMultiTexture();
        particle.setMainOperation(TOperator::EnvBumpMap);
        particle.setSecondTexture(makeTexture());
        particle.setBumpFactor(2);
        particle.setupMaterial(primary, driver, material, buffer);
        EXPECT_EQ(particle.WrapSetups, 1);
        EXPECT_FALSE(particle.isTouched());
        return particle.isAlternateTexInUse(driver);
    };

    {
        KVTEST::CRecordingDriver neither;
        neither.Caps.AddressingModes = 0;
        neither.Caps.Operator8 = false;
        CMaterial material;
        CVertexBuffer buffer;
        // The fallback is reported as in use even though this particle never enabled an alternate
        // configuration. With nothing to fall back on, only stage 0 is filled.
        EXPECT_TRUE(setUp(neither, material, buffer));
        EXPECT_EQ(material.getTexture(0), primary.get()) << "the primary texture alone";
        EXPECT_EQ(material.getTexture(1), nullptr);
    }
    {
        KVTEST::CRecordingDriver offset;
        CMaterial material;
        CVertexBuffer buffer;
        EXPECT_FALSE(setUp(offset, material, buffer));
        // When the driver can offset coordinates, the bump map comes first and the primary texture
        // after it, because a stage can only be displaced by one that was sampled earlier.
        EXPECT_NE(dynamic_cast<CTextureBump *>(material.getTexture(0)), nullptr);
        EXPECT_EQ(material.getTexture(1), primary.get());
        EXPECT_TRUE(material.texAddrEnabled());
        EXPECT_EQ(material.getTexAddressingMode(0), 1);
        EXPECT_EQ(material.getTexAddressingMode(1), 4);
        // The textures are swapped against their usual stages, so the routing is swapped too:
        // stage 0 reads coordinate set 1 for the bump map, and stage 1 reads set 0 for the primary
        // texture.
        EXPECT_EQ(buffer.getUVRouting()[0], 1);
        EXPECT_EQ(buffer.getUVRouting()[1], 0);
        // The matrix belongs to stage 1, the one whose coordinates are moved. Zero off the
        // diagonal and equal values on it mean a plain scale, the same in both directions.
        ASSERT_EQ(offset.State.OffsetMatrices.count(1), 1u);
        const auto matrix = offset.State.OffsetMatrices[1];
        EXPECT_EQ(matrix[1], 0.f);
        EXPECT_EQ(matrix[2], 0.f);
        EXPECT_EQ(matrix[0], matrix[3]);
    }
    {
        KVTEST::CRecordingDriver atStageOne;
        atStageOne.Caps.AddressingModes = 0;
        // A mask with one bit for each stage: 0x2 allows the bump operator on stage 1 and not on
        // stage 0, so the bump map cannot come first.
        atStageOne.Caps.Operator8Stages = 0x2;
        CMaterial material;
        CVertexBuffer buffer;
        EXPECT_FALSE(setUp(atStageOne, material, buffer));
        EXPECT_EQ(material.getTexture(0), primary.get());
        EXPECT_EQ(material.getTexEnvOpRGB(1), CMaterial::TTexOperator::Operator8);
        EXPECT_EQ(material.getTexture(2), primary.get()) << "the colour stage follows the bump stage";
        EXPECT_EQ(material.getTexEnv(2).get(CTexEnv::SrcArg1RGB), uint32(CMaterial::TTexSource::Diffuse));
        // The primary texture sits on stages 0 and 2 and the bump map on stage 1, so set 0 is used
        // twice, with set 1 between.
        EXPECT_EQ(buffer.getUVRouting()[0], 0);
        EXPECT_EQ(buffer.getUVRouting()[1], 1);
        EXPECT_EQ(buffer.getUVRouting()[2], 0);
        EXPECT_EQ(atStageOne.State.Operator8Matrices.count(1), 1u);
    }
    {
        // More stages than a material has, the bump one beyond them: the walk stops at the material's four.
        KVTEST::CRecordingDriver wide;
        wide.Caps.AddressingModes = 0;
        wide.Caps.TextureStages = 12;
        // Bit 11, the last of the driver's twelve stages. A material has stages 0 to 3, so a
        // search that followed the driver's count would run past the material's arrays.
        wide.Caps.Operator8Stages = 0x800;
        CMaterial material;
        CVertexBuffer buffer;
        EXPECT_FALSE(setUp(wide, material, buffer));
        EXPECT_EQ(wide.State.Operator8Matrices.count(0), 1u);
        EXPECT_EQ(material.getTexture(0), primary.get()) << "no stage can bump: the primary texture alone";
        EXPECT_EQ(material.getTexture(1), nullptr);
    }
}

TEST(PSMultiTexture, SetsTheBumpOperatorUpAgainForADriverThatBumpsOtherwise)
{
    // One particle drawn in turn by drivers that offset coordinates, that have the bump operator on stage 1 only, and
    // that have neither: each gets the stages of a particle set up for it alone.
    KVTEST::CRecordingDriver offset;
    KVTEST::CRecordingDriver atStageOne;
    atStageOne.Caps.AddressingModes = 0;
    atStageOne.Caps.Operator8Stages = 0x2;
    KVTEST::CRecordingDriver neither;
    neither.Caps.AddressingModes = 0;
    neither.Caps.Operator8 = false;

    const CCountedPtr<ITexture> primary = makeTexture();
    const CCountedPtr<ITexture> alternate = makeTexture();
    CMultiTextured particle;
    particle.enableMultiTexture();
    particle.setMainOperation(TOperator::EnvBumpMap);
    particle.setSecondTexture(makeTexture());
    particle.enableAlternateTex();
    particle.setAlternateSecondTexture(alternate);
    CMaterial material;
    CVertexBuffer buffer;
    // The second round starts from what the driver without bump support left behind, so the change
    // from the last driver back to the first is covered as well.
    for (int round = 0; round < 2; ++round)
    {
        particle.setupMaterial(primary, offset, material, buffer);
        EXPECT_FALSE(particle.isAlternateTexInUse(offset));
        EXPECT_TRUE(material.texAddrEnabled());
        EXPECT_EQ(material.getTexture(1), primary.get());

        particle.setupMaterial(primary, atStageOne, material, buffer);
        EXPECT_FALSE(particle.isAlternateTexInUse(atStageOne));
        // The material is shared by all the drivers, so the addressing that the previous set-up
        // switched on has to be switched off again here.
        EXPECT_FALSE(material.texAddrEnabled());
        EXPECT_EQ(material.getTexEnvOpRGB(1), CMaterial::TTexOperator::Operator8);
        EXPECT_EQ(material.getTexture(2), primary.get());

        // Asked before this driver's set-up as well as after it: the answer depends on the driver
        // passed in, not on the one that was set up last.
        EXPECT_TRUE(particle.isAlternateTexInUse(neither));
        particle.setupMaterial(primary, neither, material, buffer);
        EXPECT_TRUE(particle.isAlternateTexInUse(neither));
        EXPECT_EQ(material.getTexture(0), primary.get());
        EXPECT_EQ(material.getTexture(1), alternate.get());
        // Stage 2 held the primary texture for the previous driver. Left there, it would be drawn
        // over the two stages of the alternate configuration.
        EXPECT_EQ(material.getTexture(2), nullptr);
    }
    // Three drivers in each of two rounds, and every change of driver makes a new set-up: 3 * 2 =
    // 6.
    EXPECT_EQ(particle.WrapSetups, 6);
    // The same driver again finds the set-up made.
    particle.setupMaterial(primary, neither, material, buffer);
    EXPECT_EQ(particle.WrapSetups, 6);
}

TEST(PSMultiTexture, StoresEachEnabledConfiguration)
{
    CMultiTextured particle;
    // Even with nothing enabled, the bump factor is stored, here with its default of 1. The
    // version is 2, and no configuration follows.
    EXPECT_EQ(write(particle), Bytes(CBytes().u8(2).u8(0x01).f32(1)));

    particle.enableMultiTexture();
    particle.setScrollSpeed(0, {1, 2});
    particle.setScrollSpeed(1, {3, 4});
    particle.setUseLocalDate(true);
    // A null texture is a zero pointer identifier.
    const Bytes main = CBytes().u8(2).u8(0x43).f32(1).u32(1).u64(0).f32(1, 2, 3, 4);
    // In the flag byte 0x43, bit 0x02 is multi-texturing and 0x40 the local date. Then come the
    // factor, the operator (Modulate is 1), the texture and two scroll speeds of two floats.
    EXPECT_EQ(write(particle), main);

    CMultiTextured readBack;
    read(readBack, main);
    EXPECT_TRUE(readBack.isMultiTextureEnabled());
    EXPECT_TRUE(readBack.getUseLocalDate());
    EXPECT_EQ(readBack.getScrollSpeed(1).y, 4.f);

    // The alternate configuration follows the main one.
    CMultiTextured bump;
    // Bit 0x04 of the flags announces the alternate configuration, giving 0x07. EnvBumpMap is
    // stored as 3 and Decal as 2, and the one factor is written ahead of both configurations.
    bump.enableMultiTexture();
    bump.setMainOperation(TOperator::EnvBumpMap);
    bump.setBumpFactor(0.5f);
    bump.enableAlternateTex();
    bump.setAlternateOperation(TOperator::Decal);
    bump.setAlternateScrollSpeed(1, {5, 6});
    const Bytes both = CBytes().u8(2).u8(0x07).f32(0.5f).u32(3).u64(0).f32(0, 0, 0, 0).u32(2).u64(0).f32(0, 0, 5, 6);
    EXPECT_EQ(write(bump), both);
    // A first version holds the factor after the bump operator alone.
    const Bytes first = CBytes().u8(1).u8(0x07).u32(3).f32(0.5f).u64(0).f32(0, 0, 0, 0).u32(2).u64(0).f32(0, 0, 5, 6);
    CMultiTextured bumpBack;
    read(bumpBack, first);
    EXPECT_EQ(bumpBack.getMainOperation(), TOperator::EnvBumpMap);
    EXPECT_EQ(bumpBack.getBumpFactor(), 0.5f);
    EXPECT_TRUE(bumpBack.isAlternateTexEnabled());
    EXPECT_EQ(bumpBack.getAlternateOperation(), TOperator::Decal);
    EXPECT_EQ(bumpBack.getAlternateScrollSpeed(1).x, 5.f);

    // Operator 9 lies above the last one, which is 3. Reading refuses it with an exception, where
    // the setters raise an assertion.
    CMultiTextured badOperator;
    const Bytes stored = CBytes().u8(1).u8(0x02).u32(9);
    KVMISC::CMemStream stream{std::span(stored)};
    EXPECT_THROW(badOperator.serial(stream), KVMISC::EStream);
}

TEST(PSMultiTexture, WritingKeepsAnAlternateTextureSetBeforeTheAlternateIs)
{
    CMultiTextured particle;
    particle.enableMultiTexture();
    const CCountedPtr<ITexture> alternate = new CTextureMem;
    particle.setAlternateSecondTexture(alternate);
    // The alternate configuration is still off, so its texture is not part of the record. Writing
    // must nevertheless leave the texture in the particle, ready for the enable that follows.
    write(particle);
    particle.enableAlternateTex();
    EXPECT_EQ(particle.getAlternateSecondTexture(), alternate.get());
}

TEST(PSMultiTexture, OperatorsThatReadingRefusesAreRefusedWhenSet)
{
    CMultiTextured particle;
    particle.enableMultiTexture();
    particle.enableAlternateTex();
    particle.setMainOperation(TOperator::Decal);
    particle.setAlternateOperation(TOperator::EnvBumpMap);
    {
        KVTEST::CExpectedAssertion assertion("op <= TOperator::Last");
        // 4 is the first value past EnvBumpMap, and 0xFFFFFFFF the largest one that fits. Each
        // call raises one assertion and leaves the earlier operator in place.
        particle.setMainOperation(TOperator(4));
        particle.setAlternateOperation(TOperator(0xFFFFFFFF));
        EXPECT_EQ(assertion.count(), 2);
    }
    EXPECT_EQ(particle.getMainOperation(), TOperator::Decal);
    EXPECT_EQ(particle.getAlternateOperation(), TOperator::EnvBumpMap);
    CMultiTextured readBack;
    read(readBack, write(particle));
    EXPECT_EQ(readBack.getMainOperation(), TOperator::Decal);
    EXPECT_EQ(readBack.getAlternateOperation(), TOperator::EnvBumpMap);
}

TEST(PSMultiTexture, AnotherOperatorKeepsNoStageOfTheBumpOne)
{
    // With four stages and mask 0x2, the bump set-up reaches stage 2. With a single stage and mask
    // 0x1, it has to work on stage 0. The two cases leave different stages to be cleaned up.
    const struct
    {
        uint32 Stages;
        uint32 BumpStages;
    } cases[] = {{4, 0x2}, {1, 0x1}};
    for (const auto &[stages, bumpStages] : cases)
    {
        KVTEST::CRecordingDriver driver;
        driver.Caps.AddressingModes = 0;
        driver.Caps.TextureStages = stages;
        driver.Caps.Operator8Stages = bumpStages;
        const CCountedPtr<ITexture> primary = makeTexture();
        const CCountedPtr<ITexture> second = makeTexture();
        CMultiTextured particle;
        particle.enableMultiTexture();
        particle.setMainOperation(TOperator::EnvBumpMap);
        particle.setSecondTexture(second);
        CMaterial material;
        CVertexBuffer buffer;
        particle.setupMaterial(primary, driver, material, buffer);

        particle.setMainOperation(TOperator::Modulate);
        particle.setupMaterial(primary, driver, material, buffer);
        // A new material with just the two textures is the reference. Comparing every stage's
        // environment with it finds any bump operator or argument left from the first set-up.
        CMaterial expected;
        expected.setTexture(0, primary);
        expected.setTexture(1, second);
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        {
            EXPECT_EQ(material.getTexture(stage), expected.getTexture(stage)) << stages << " stages, " << stage;
            EXPECT_EQ(material.getTexEnv(stage), expected.getTexEnv(stage)) << stages << " stages, " << stage;
        }
    }
}

TEST(PSMultiTexture, ABumpOperatorWithoutItsMapDrawsThePrimaryTextureAlone)
{
    // One row for each way to draw the bump map: by offset coordinates, by the operator on stage
    // 1, and by the operator on the only stage of a small driver.
    const struct
    {
        uint32 AddressingModes;
        uint32 Stages;
        uint32 BumpStages;
    } cases[] = {{0xFFFFFFFF, 4, 0}, {0, 4, 0x2}, {0, 1, 0x1}};
    for (const auto &[modes, stages, bumpStages] : cases)
    {
        KVTEST::CRecordingDriver driver;
        driver.Caps.AddressingModes = modes;
        driver.Caps.TextureStages = stages;
        driver.Caps.Operator8Stages = bumpStages;
        const CCountedPtr<ITexture> primary = makeTexture();
        CMultiTextured particle;
        particle.enableMultiTexture();
        particle.setMainOperation(TOperator::EnvBumpMap);
        particle.setSecondTexture(makeTexture());
        CMaterial material;
        CVertexBuffer buffer;
        particle.setupMaterial(primary, driver, material, buffer);

        // The operator stays EnvBumpMap while its map goes away, so the next set-up has to undo
        // the stages, addressing and routing of the one above.
        particle.setSecondTexture(nullptr);
        // As a quad does before each set-up.
        buffer.setUVRouting(0, 0);
        buffer.setUVRouting(1, 1);
        particle.setupMaterial(primary, driver, material, buffer);
        CMaterial expected;
        expected.setTexture(0, primary);
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        {
            EXPECT_EQ(material.getTexture(stage), expected.getTexture(stage)) << stages << " stages, " << stage;
            EXPECT_EQ(material.getTexEnv(stage), expected.getTexEnv(stage)) << stages << " stages, " << stage;
        }
        EXPECT_FALSE(material.texAddrEnabled()) << stages << " stages";
        EXPECT_EQ(buffer.getUVRouting()[0], 0) << stages << " stages";
        EXPECT_EQ(buffer.getUVRouting()[1], 1) << stages << " stages";
    }
}

TEST(PSMultiTexture, AFirstRecordHoldsNoBumpFactor)
{
    // Version 0, multi-texturing on with the bump operator, no second texture, still textures.
    const Bytes stored = CBytes().u8(0).u8(0x03).u32(3).u64(0).f32(0, 0, 0, 0);
    CMultiTextured particle;
    // Version 0 goes from the operator straight to the texture pointer, where version 1 has the
    // factor in between. A reader that expected it would take half of the pointer for a float, so
    // the default of 1 has to stand.
    read(particle, stored);
    EXPECT_EQ(particle.getMainOperation(), TOperator::EnvBumpMap);
    EXPECT_EQ(particle.getBumpFactor(), 1.f);
}
