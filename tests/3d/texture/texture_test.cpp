/*
 * Builds textures from tiny pictures, byte records and fonts, then compares their pixels, share
 * names, stored bytes and log messages with exact values. A test usually sets a texture's sources,
 * calls generate() to fill its pixels and reads them back through colorsOf() or getPixels(). The
 * stream tests go through readStored() and storedBytes() instead, and expect an exception when
 * nested textures unfold into more than the stream can account for. Textures are counted objects,
 * so a raw pointer given to another texture is kept alive by that texture. A source that cannot be
 * used gives a placeholder 32 texels wide and high, and several tests recognise a refusal by that
 * size.
 */
#include "support/3d/font.h"
#include "support/3d/recording_driver.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/text/font_generator.h"
#include "wyx/3d/texture/lod_character_tex_info.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/texture/texture_blend.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/3d/texture/texture_cube.h"
#include "wyx/3d/texture/texture_emboss.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/texture/texture_font.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/3d/texture/texture_multi_file.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// Swaps the picture into a blank texture and marks it as not releasable, so that its pixels
// survive the building or upload of a texture that uses it. The returned pointer has no owner yet,
// so pass it straight to something that counts references.
ITexture *textureOf(CBitmap picture)
{
    auto *texture = new CTextureBlank;
    texture->swap(picture);
    texture->setReleasable(false);
    return texture;
}

// Checks both directions with one record: reading and writing again must give the same bytes, so
// the record has to be of the version the class writes now. Older versions can only be read and
// are tested apart.
template <class T>
void expectStoredAs(const Bytes &stored)
{
    EXPECT_EQ(storedBytes(readStored<T>(stored)), stored);
    expectEveryCutThrows<T>(stored);
}

TEST(TextureRecords, HaveTheirFieldsInOrder)
{
    // The part common to all textures, with its own leading version byte. Each class's record
    // nests it after the class's version byte, which is what the record() helper below assembles.
    const Bytes base = CBytes().u8(1).u32(9, 1, 0, 3, 0).u8(0);
    const auto record = [&](int version) { return CBytes().u8(version).append(base); };
    const Bytes fileRecord = record(1).str("A.tga").u8(0);
    expectStoredAs<CTextureFile>(fileRecord);
    const auto original = readStored<CTextureFile>(fileRecord);
    EXPECT_EQ(storedBytes(CTextureFile(original)), fileRecord) << "a copy loads grey pictures as the original does";
    // The 48 zero bytes are six faces of 8 bytes each, all null, just as u64(0) is a null height
    // map in the records below.
    expectStoredAs<CTextureCube>(record(2).fill(48));
    expectStoredAs<CTextureBump>(record(3).u64(0).u8(1, 0, 0));
    expectStoredAs<CTextureEmboss>(record(0).u64(0).u32(1, 2).f32(0, 0, 1).u8(1));
    expectStoredAs<CTextureBlend>(record(0).u64(0, 0).u8(0).u16(64));
    expectStoredAs<CTextureMultiFile>(record(0).u32(2).str("a").str("").u32(1));

    // Version 0 of the file record ends after the name. The byte that version 1 adds is then
    // absent, and the texture must still allow degradation.
    const auto old = readStored<CTextureFile>(record(0).str("A.tga"));
    EXPECT_EQ(old.getMinFilter(), ITexture::LinearNoMipMap);
    EXPECT_EQ(old.getWrapS(), ITexture::Clamp);
    EXPECT_TRUE(old.allowDegradation());
    // Older cube and bump records differ in their trailing bytes: a version 1 cube has one more
    // than version 2, a version 1 bump one fewer than version 3. It is enough that they read
    // without throwing, as writing gives the newer form.
    readStored<CTextureCube>(record(1).fill(48).u8(1));
    readStored<CTextureBump>(record(1).u64(0).u8(1, 0));
    // One member is announced and it is null. A group cannot stack a missing picture, so the
    // reader refuses the record instead of keeping the null.
    EXPECT_THROW(readStored<CTextureGrouped>(CBytes().u8(1).u32(1).u64(0)), EInvalidDataStream);
    // Memory and font textures have no stored form. Writing throws, and so does reading a font
    // even from a well-formed common part.
    EXPECT_THROW(storedBytes(CTextureMem()), EStream);
    EXPECT_THROW(storedBytes(CTextureFont()), EStream);
    CTextureFont font;
    EXPECT_THROW(loadFromBytes(font, base), EStream);
}

TEST(FileTexture, MasksPadsOrReplacesItsPicture)
{
    const CTempDir folder;
    const CWorkingDir inFolder(folder.path());
    folder.write("a.tga", tgaFileOf(plainPicture(3, 1, CRGBA::Red)));
    // The mask's alpha is its column, so it runs 0, 1, 2 over the three texels and only the first
    // is fully masked.
    const auto maskAt = [](uint32 x, uint32) { return CRGBA(uint8(x), 0, 0, uint8(x)); };
    folder.write("a_usercolor.tga", tgaFileOf(paintPicture(3, 1, maskAt)));

    CTextureFile texture("a.tga");
    texture.setEnlargeToPowerOf2(true);
    texture.generate();
    // Alpha 0 in the mask turns the first texel black with alpha 179, while alphas 1 and 2 leave
    // red as it was. The fourth texel is the padding that widens the picture from 3 to 4.
    EXPECT_EQ(colorsOf(texture), (Colors{{0, 0, 0, 179}, CRGBA::Red, CRGBA::Red, {}}));

    const CLogCapture log;
    // Without enlarging, a width of 3 is refused, and a missing file ends the same way: both show
    // the placeholder, and only the log tells the two cases apart.
    for (const char *name : {"a.tga", "none.tga"})
    {
        CTextureFile refused(name);
        refused.generate();
        EXPECT_EQ(refused.getWidth(), 32u);
    }
    EXPECT_TRUE(log.contains("TextureFile: a.tga is not a Power Of 2: 3,1"));
    EXPECT_TRUE(log.contains("Missing textureFile: none.tga"));
}

TEST(ReliefTextures, GiveTheClosedFormValues)
{
    for (const int step : {16, 8})
    {
        // The ramp rises by step from one texel to the next, so the neighbours on either side of a
        // texel differ by 2 * step. That slope is stored as 127, the largest signed byte, and the
        // scale restores it: 32 / 127 for step 16, 16 / 127 for step 8. With 256 / step columns
        // the ramp also continues across the wrapped edge, modulo 256.
        CTextureBump bump;
        bump.setHeightMap(
            textureOf(paintPicture(256 / step, 2, [&](uint32 x, uint32) { return CRGBA(0, uint8(x * step), 0); })));
        bump.generate();
        // Each texel takes two signed bytes, one per direction, so bytes 2 and 3 belong to the
        // second texel. Both rows are equal, hence the 0.
        EXPECT_EQ(bump.getPixels()[2], 127);
        EXPECT_EQ(bump.getPixels()[3], 0);
        EXPECT_FLOAT_EQ(bump.getDsDtScale(), 2.f * step / 127);
    }

    CTextureBump flat;
    // An RGBA upload format makes the bump write its slopes as unsigned colour bytes, where the
    // signed form above has its zero at 0.
    flat.setUploadFormat(ITexture::RGBA8888);
    flat.setHeightMap(textureOf(plainPicture(2, 2, CRGBA::Red)));
    flat.generate();
    EXPECT_EQ(colorsOf(flat), Colors(4, {128, 128, 0})) << "no slope is the middle of either byte";

    CTextureEmboss emboss;
    emboss.setHeightMap(textureOf(plainPicture(2, 2, CRGBA::Red)));
    emboss.generate();
    EXPECT_EQ(colorsOf(emboss), Colors(4, {146, 146, 146}));

    CTextureEmboss unlit;
    unlit.setHeightMap(textureOf(plainPicture(2, 2, CRGBA::Red)));
    unlit.setAmbient(CRGBA(40, 50, 60));
    // The light points away from the flat surface, so its contribution would be negative. It has
    // to be cut off at zero, or the result would be darker than the ambient colour.
    unlit.setLightDir({0, 0, -1});
    unlit.generate();
    EXPECT_EQ(colorsOf(unlit), Colors(4, {40, 50, 60})) << "a light from below adds nothing to the ambient";
}

TEST(GroupedTexture, StacksItsMembersAndWrapsTheirIndex)
{
    CTextureGrouped group;
    // An empty group has nothing to divide the index by, so any index must give the whole square,
    // whose far corner is (1, 1).
    EXPECT_EQ(group.getTexCoords(3)[2], CUV(1, 1));
    std::vector<CTextureGrouped::TMember> members;
    for (const CRGBA color : {CRGBA::Red, CRGBA::Green, CRGBA::Blue})
        members.emplace_back(textureOf(plainPicture(1, 1, color)));
    group.setTextures(members);
    group.generate();
    // Three members of one row make a stack of 3, which is enlarged to 4 rows; the last one is
    // padding.
    EXPECT_EQ(colorsOf(group), (Colors{CRGBA::Red, CRGBA::Green, CRGBA::Blue, {}}));
    // Index -1 wraps to the last member, number 2, which starts at row 2 of 4 and so at V = 0.5.
    // The padding row counts in the divisor.
    EXPECT_EQ(group.getTexCoords(-1)[0], CUV(0, 0.5f));

    members[1] = textureOf(plainPicture(2, 1, CRGBA::Red));
    group.setTextures(members);
    // The name joins the members' own names, each closed by '|', so a member of another size does
    // not change it.
    EXPECT_EQ(group.getShareName(), "groupedTex:dummytex|dummytex|dummytex|");
}

TEST(GroupedTexture, StacksCompressedMembersShorterThanABlockAsColours)
{
    // Three DXT1 pictures of 4 x 2 texels, each one block whose first colour, in 5:6:5, is red, green or blue.
    static const uint8 blocks[3][8] = {{0x00, 0xF8, 0x00, 0xF8}, {0xE0, 0x07, 0xE0, 0x07}, {0x1F, 0, 0x1F, 0}};
    std::vector<CTextureGrouped::TMember> members;
    // A DXT1 block always covers 4 x 4 texels, but each picture has 2 rows. The second member
    // would have to start in the middle of a block, so copying blocks cannot stack them and the
    // group must unpack them to RGBA.
    for (const auto &block : blocks)
        members.emplace_back(new CTextureMem(block, sizeof(block), false, false, 4, 2, CBitmap::DXTC1));
    CTextureGrouped group;
    group.setTextures(members, false);
    group.generate();
    ASSERT_EQ(group.getPixelFormat(), CBitmap::RGBA);
    const Colors colors = colorsOf(group);
    // Member m fills rows 2m and 2m + 1 of a picture 4 texels wide. For blue these are rows 4 and
    // 5, and the texels compared, in column 1, have indices 17 and 21.
    for (const auto &[member, color] : {std::pair{0u, CRGBA::Red}, {1u, CRGBA::Green}, {2u, CRGBA::Blue}})
        for (uint32 row = 2 * member; row < 2 * member + 2; ++row)
            EXPECT_EQ(colors[4 * row + 1], color) << member << " " << row;
}

TEST(GroupedTexture, ShowsThePlaceholderInsteadOfAHugeStack)
{
    const CTextureGrouped::TMember picture(textureOf(plainPicture(256, 256, CRGBA::Red)));
    // All 5000 entries share one picture, so the members take little memory, yet the stack would
    // have 1,280,000 rows, or about 1.3 GB as RGBA.
    std::vector members(5000, picture);
    CTextureGrouped group;
    group.setTextures(members, false);
    group.generate();
    EXPECT_EQ(group.getHeight(), 32u);

    // Members of their own, as a file that names one large picture over and over reads: once the first shows that
    // the stack cannot fit, none of the others is loaded.
    struct CLoadCounter : CTextureBlank
    {
        explicit CLoadCounter(int &loads) : Loads(loads) {}
        // The size becomes known only when the picture is generated, so the group has to load at
        // least one member before it can tell that the stack is too large.
        void doGenerate(bool) override
        {
            ++Loads;
            resize(256, 256, CBitmap::Alpha);
        }
        int &Loads;
    };
    // The textures keep a reference to this counter, so it is declared before them and outlives
    // them.
    int loads = 0;
    std::vector<CTextureGrouped::TMember> separate;
    // Together the members would have 1025 * 256 = 262,400 rows. They are separate objects, so
    // each one that is loaded adds to the counter.
    for (int index = 0; index < 1025; ++index)
        separate.emplace_back(new CLoadCounter(loads));
    CTextureGrouped tooLarge;
    tooLarge.setTextures(separate, false);
    tooLarge.generate();
    EXPECT_EQ(tooLarge.getHeight(), 32u);
    EXPECT_EQ(loads, 1);
}

TEST(GroupedTexture, RefusesNestedGroupsThatRepeatMoreMembersThanTheStreamHolds)
{
    // Each group holds the one before it twice: the file grows by a few bytes a level, the stack doubles.
    const auto nested = [](int levels)
    {
        // Each turn wraps the group of the turn before, so n levels repeat the file 2^n times: 8
        // times for 3 levels, about 10^12 times for 40. At least one level is needed, because the
        // pointer is dereferenced at the end.
        CCountedPtr<CTextureGrouped> group;
        CTextureGrouped::TMember member(new CTextureFile("a.tga"));
        for (int level = 0; level < levels; ++level)
        {
            std::vector members(2, member);
            group = new CTextureGrouped;
            group->setTextures(members, false);
            member = group.get();
        }
        return storedBytes(*group);
    };
    // The members are read back through pointers to a base class, so their classes must be
    // registered before the first read.
    register3dSerialClasses();
    const CLogCapture log;
    const auto shallow = readStored<CTextureGrouped>(nested(3));
    std::string shareName = "a.tga";
    // Rebuilds the expected name as the nesting does: each level writes the name below it twice,
    // giving eight copies of "a.tga" after three levels.
    for (int level = 0; level < 3; ++level)
        shareName = "groupedTex:" + shareName + '|' + shareName + '|';
    EXPECT_EQ(shallow.getShareName(), shareName);
    EXPECT_EQ(shallow.getTexCoords(1)[2], CUV(1, 1));
    EXPECT_THROW(readStored<CTextureGrouped>(nested(40)), EStreamOverflow);

    // So with any texture made of others: here each face of a cube is the cube before.
    CCountedPtr<CTextureCube> cube = new CTextureCube;
    for (int level = 0; level < 20; ++level)
    {
        const CCountedPtr<CTextureCube> outer = new CTextureCube;
        // The same cube goes into all six faces, so 20 levels unfold into 6^20 places, some 3.7 *
        // 10^15, from a file of 21 cubes.
        for (uint32 face = 0; face < CTextureCube::NumFaces; ++face)
            outer->setTexture(face, cube.get());
        cube = outer;
    }
    EXPECT_THROW(readStored<CTextureCube>(storedBytes(*cube)), EStreamOverflow);
}

TEST(GroupedTexture, CountsMembersThatUnfoldBeyondAnyNumberAsTooMany)
{
    // A stream too large for any file, so that only what its members unfold into can exhaust it: three levels of
    // a million members each unfold into some 2^69 bytes, which no 64-bit sum holds.
    struct CVastStream : CMemStream
    {
        CVastStream() : CMemStream(true) {}
        // Only the reported size is vast; the stream holds no data. The claims are measured
        // against this number.
        uint64 getStreamSize() const override { return uint64{1} << 59; }
    };
    struct CComposite : CTextureBlank
    {
        using ITexture::claimUnfoldedSize;
    };
    CVastStream stream;
    // Every entry points to the same blank texture, so a million members cost only their pointers.
    std::vector<CCountedPtr<ITexture>> members(1 << 20, CCountedPtr<ITexture>(new CTextureBlank));
    for (int level = 0; level < 2; ++level)
    {
        const CCountedPtr<CComposite> composite = new CComposite;
        // The first two claims must pass: they come to some 2^29 and 2^49 bytes, both below the
        // stream's 2^59. Each result then becomes the member of the next level, and only the third
        // claim goes past 64 bits. A sum that wrapped round could look small and be accepted.
        composite->claimUnfoldedSize(stream, members);
        members.assign(members.size(), composite.get());
    }
    EXPECT_THROW(CComposite().claimUnfoldedSize(stream, members), EStreamOverflow);
}

TEST(CubeTexture, CompletesItsFacesAndSharesOnlyIfTheyDo)
{
    CTextureCube cube;
    cube.setTexture(2, textureOf(plainPicture(4, 4, CRGBA::Red)));
    cube.setTexture(3, textureOf(plainPicture(2, 4, CRGBA::Green)));
    ITexture *otherUpload = textureOf(plainPicture(4, 4, CRGBA::White));
    otherUpload->setUploadFormat(ITexture::RGBA8888);
    cube.setTexture(4, otherUpload);
    cube.setTexture(5, textureOf(plainPicture(2, 2, CRGBA::Blue)));
    // Generating completes the cube. Faces 0 and 1 were never set and take the first one present,
    // face 2, which also decides the size and upload format the others must have.
    cube.generate();
    EXPECT_EQ(cube.getTexture(0), cube.getTexture(2));
    EXPECT_EQ(cube.getTexture(4), cube.getTexture(2)) << "a face uploaded otherwise gives way to the first";
    // Faces of another size are scaled to the first one's 4 x 4 instead of being replaced, so
    // green and blue keep their colours over all 16 texels.
    EXPECT_EQ(colorsOf(*cube.getTexture(3)), Colors(16, CRGBA::Green));
    EXPECT_EQ(colorsOf(*cube.getTexture(5)), Colors(16, CRGBA::Blue));
    EXPECT_FALSE(cube.supportSharing());
}

TEST(CubeTexture, ReleasesWithItselfOnlyTheFacesThatAreReleasable)
{
    CRecordingDriver driver;
    const CCountedPtr<CTextureCube> cube = new CTextureCube;
    cube->setTexture(0, textureOf(plainPicture(4, 4, CRGBA::Red)));
    ITexture *releasable = textureOf(plainPicture(4, 4, CRGBA::Green));
    releasable->setReleasable(true);
    cube->setTexture(1, releasable);
    // Preparing generates the cube, uploads it and then releases it, and the release passes on to
    // the faces. The raw pointer stays valid because the cube still holds the face; only its
    // pixels are gone.
    driver.prepareTexture(*cube);
    EXPECT_EQ(colorsOf(*cube->getTexture(0)), Colors(16, CRGBA::Red)) << "the owner's picture is kept";
    EXPECT_EQ(releasable->getSize(), 0u);
}

TEST(CubeTexture, SharesItsDriverTextureOnlyWithCubesOfTheSameFaces)
{
    const CLogCapture log;
    const auto cubeOf = [](std::initializer_list<std::pair<uint32, const char *>> faces)
    {
        CCountedPtr<CTextureCube> cube = new CTextureCube;
        for (const auto &[face, name] : faces)
            cube->setTexture(face, new CTextureFile(name));
        return cube;
    };
    CRecordingDriver driver;
    const CCountedPtr<ITexture> picture = new CTextureFile("x.tga");
    // The cubes differ in which faces are named, not just in the names: "y.tga" on face 1 and on
    // face 2 must give different driver textures. Only the last two cubes are alike.
    const CCountedPtr<CTextureCube> cubes[] = {cubeOf({{0, "x.tga"}}), cubeOf({{0, "x.tga"}, {1, "y.tga"}}),
                                               cubeOf({{0, "x.tga"}, {2, "y.tga"}}),
                                               cubeOf({{0, "x.tga"}, {2, "y.tga"}})};
    // Taken before the upload, because generating fills the empty faces and a name computed from
    // them afterwards would differ.
    const std::string named = cubes[1]->getShareName();
    // The comma operator prepares the texture first and then yields its identifier.
    std::vector<uint32> uploads{(driver.prepareTexture(*picture), driver.getTextureIdentifier(*picture))};
    for (const CCountedPtr<CTextureCube> &cube : cubes)
        uploads.push_back((driver.prepareTexture(*cube), driver.getTextureIdentifier(*cube)));
    // The plain picture and the cube with only "x.tga" get 1 and 2, so a cube never passes for its
    // own face. The last two cubes share 4.
    EXPECT_EQ(uploads, (std::vector<uint32>{1, 2, 3, 4, 4}));
    EXPECT_EQ(cubes[1]->getShareName(), named) << "generating the cube fills its faces, not its name";

    // So a face of a cube read from a file counts for each place it fills, as the cube's name repeats it.
    register3dSerialClasses();
    CCountedPtr<CTextureCube> nested = cubeOf({{0, "x.tga"}});
    for (int level = 0; level < 20; ++level)
    {
        const CCountedPtr<CTextureCube> outer = new CTextureCube;
        // Only one face is set, but it also stands in for the five empty ones, so 20 levels again
        // unfold into 6^20 places.
        outer->setTexture(5, nested.get());
        nested = outer;
    }
    EXPECT_THROW(readStored<CTextureCube>(storedBytes(*nested)), EStreamOverflow);
}

TEST(MultiFileTexture, FallsBackOnItsFirstName)
{
    CTextureMultiFile texture(3);
    EXPECT_EQ(texture.getShareName(), "CTextureMultiFile:Dummy");
    texture.setFileName(0, "A");
    texture.setFileName(2, "c");
    // Name 1 is empty and index 5 lies beyond the list, so both fall back on name 0, while index 2
    // has a name of its own.
    for (const auto &[index, name] : {std::pair{1, "A"}, {2, "c"}, {5, "A"}})
    {
        texture.selectTexture(index);
        EXPECT_EQ(texture.getShareName(), name);
    }

    // Cutting the list off below the selection shows another picture, which must be uploaded again.
    texture.selectTexture(2);
    texture.clearTouched();
    // Setting the count it already has changes nothing shown, so it must not cause another upload.
    texture.setNbTextures(3);
    EXPECT_FALSE(texture.touched());
    texture.setNbTextures(2);
    EXPECT_EQ(texture.getShareName(), "A");
    EXPECT_TRUE(texture.touched());
}

TEST(FontTexture, DrawsGlyphsIntoTheirCellsAndRecyclesTheLeastRecentlyUsed)
{
    CFontGenerator font(FontPath);
    CTextureFont cache;
    cache.clearTouched();
    const CTextureFont::CLetterInfo *first = cache.getLetterInfo({'A', &font, 60});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Category, 4u);
    cache.generate();
    const auto glyph = font.getBitmap('A', 60);
    // U and V are fractions of a cache 1024 texels wide with one byte each. V = 0.0625 and U =
    // 0.125, say, would be row 64 and column 128, thus byte 65,664.
    const uint8 *cell = &cache.getPixels()[size_t(first->V * 1024) * 1024 + size_t(first->U * 1024)];
    for (size_t row = 0; row < glyph.Height; ++row)
        ASSERT_TRUE(std::equal(cell + row * 1024, cell + row * 1024 + glyph.Width, glyph.Pixels + row * glyph.Pitch));

    const CTextureFont::CLetterInfo *second = cache.getLetterInfo({'B', &font, 60});
    // 'A' to 'P' are 16 letters, which fill the cells of this size category without displacing
    // any.
    for (uint16 letter = 'C'; letter <= 'P'; ++letter)
        cache.getLetterInfo({letter, &font, 60});
    // This lookup is itself a use: it makes 'B' the letter unused for longest, so 'Q' takes the
    // entry of 'B' on the next line. The order of the two lines matters.
    EXPECT_EQ(cache.getLetterInfo({'A', &font, 60}), first);
    EXPECT_EQ(cache.getLetterInfo({'Q', &font, 60}), second);
    // Size 316 would become 60 if it were cut to one byte, and the 'A' already cached would be
    // returned. It must give null instead.
    EXPECT_FALSE(cache.getLetterInfo({'A', &font, 60 + 256}));
}

// A font of bitmaps, 10 pixels high, whose 'A' has 16 pixels set in a box of 5 x 7.
constexpr std::string_view BitmapFont = R"(STARTFONT 2.1
FONT -wyx-tiny-medium-r-normal--10-100-75-75-c-60-iso10646-1
SIZE 10 75 75
FONTBOUNDINGBOX 6 10 0 -2
STARTPROPERTIES 6
PIXEL_SIZE 10
POINT_SIZE 100
FONT_ASCENT 8
FONT_DESCENT 2
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 2
STARTCHAR period
ENCODING 46
SWIDTH 600 0
DWIDTH 6 0
BBX 2 2 2 0
BITMAP
C0
C0
ENDCHAR
STARTCHAR A
ENCODING 65
SWIDTH 600 0
DWIDTH 6 0
BBX 5 7 0 0
BITMAP
20
50
88
88
F8
88
88
ENDCHAR
ENDFONT
)";

TEST(FontGenerator, GivesOneByteOfCoverageAPixelForTheGlyphsOfABitmapFont)
{
    const CTempDir dir;
    CFontGenerator font(dir.write("tiny.bdf", BitmapFont));
    const auto glyph = font.getBitmap('A', 10);
    ASSERT_EQ(glyph.Width, 5u);
    ASSERT_EQ(glyph.Height, 7u);
    EXPECT_EQ(glyph.AdvX, 6);
    std::string shape;
    for (uint32 row = 0; row < glyph.Height; ++row)
        for (uint32 column = 0; column < glyph.Width; ++column)
        {
            const uint8 coverage = glyph.Pixels[row * glyph.Pitch + column];
            // Any value other than 0 and 255 shows up as '?', so bits that were copied without
            // being widened to full coverage cannot pass.
            shape += coverage == 255 ? '#' : coverage == 0 ? '.' : '?';
        }
    // Each row of the font's hexadecimal bitmap is read from its highest bit: 20 is 00100000 and
    // gives "..#..", F8 gives "#####".
    EXPECT_EQ(shape, "..#.."
                     ".#.#."
                     "#...#"
                     "#...#"
                     "#####"
                     "#...#"
                     "#...#");

    CTextureFont cache;
    const CTextureFont::CLetterInfo *letter = cache.getLetterInfo({'A', &font, 10});
    ASSERT_TRUE(letter);
    cache.generate();
    const uint8 *cell = &cache.getPixels()[size_t(letter->V * 1024) * 1024 + size_t(letter->U * 1024)];
    uint32 shown = 0;
    // Counts the fully covered bytes in the cell. The rows of 'A' have 1, 2, 2, 2, 5, 2 and 2 of
    // them, 16 in all.
    for (size_t row = 0; row < glyph.Height; ++row)
        shown += uint32(std::count(cell + row * 1024, cell + row * 1024 + glyph.Width, 255));
    EXPECT_EQ(shown, 16u);
}

TEST(FontGenerator, ReportsFailuresInFreeTypesWords)
{
    const CLogCapture log;
    EXPECT_THROW(CFontGenerator("none.ttf"), Exception);
    EXPECT_TRUE(log.contains("FT_New_Face() failed with file 'none.ttf': cannot open resource"));
    // A code without a known text still gives a usable message, with the number in hexadecimal.
    EXPECT_EQ(CFontGenerator::getErrorText(0x1000), "Unknown freetype2 error, errcode: 0x1000");
}

TEST(LodCharacterTexInfo, IsStoredAsWidthHeightAndTexelsOfIndexUVAndQuality)
{
    // The texel count is stored on its own: this record names a size of 4 x 2 but holds one texel,
    // and it is read as it stands.
    const Bytes stored = CBytes().u8(0).u32(4, 2).u32(1).u8(1, 20, 30, 4);
    const auto info = readStored<CLodCharacterTexInfo>(stored);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.Texture, (std::vector<CLodCharacterTexInfo::CTexel>{{1, 20, 30, 4}}));
    expectStoredAs<CLodCharacterTexInfo>(stored);
}

TEST(MemoryTexture, ShowsThePlaceholderForRawPixelsOfAnotherLength)
{
    CTextureMem placeholder;
    placeholder.generate();
    // The buffer has 20 bytes, so the longer length tried below stays within it. A 2 x 2 RGBA
    // picture needs exactly 16; 12 is too short and 20 too long.
    const Bytes pixels(2 * 2 * 4 + 4, 200);
    for (const uint32 length : {12u, 20u})
    {
        CTextureMem texture(pixels.data(), length, false, false, 2, 2, CBitmap::RGBA);
        texture.generate();
        EXPECT_EQ(texture.getWidth(), placeholder.getWidth()) << length;
        EXPECT_EQ(colorsOf(texture), colorsOf(placeholder)) << length;
    }
    CTextureMem exact(pixels.data(), 16, false, false, 2, 2, CBitmap::RGBA);
    exact.generate();
    EXPECT_EQ(colorsOf(exact), Colors(4, {200, 200, 200, 200}));
}

TEST(MemoryTexture, ShowsThePlaceholderForASizeWhoseByteCountPassesSixtyFourBits)
{
    CTextureMem placeholder;
    placeholder.generate();
    // A length of 0 is passed with a valid pointer, so only the size computation can reject the
    // picture.
    static constexpr uint8 None[1] = {};
    const struct
    {
        uint32 Width, Height;
        CBitmap::TPixelFormat Format;
    } cases[] = {{1u << 31, 1u << 31, CBitmap::RGBA}, {~0u, ~0u, CBitmap::DXTC3}};
    for (const auto &[width, height, format] : cases)
    {
        CTextureMem texture(None, 0, false, false, width, height, format);
        texture.generate();
        EXPECT_EQ(texture.getWidth(), placeholder.getWidth()) << width << " x " << height;
    }
}

TEST(ReliefTextures, CountWhatTheirHeightMapUnfoldsIntoWhenRead)
{
    register3dSerialClasses();
    // A relief over a cube of six files: only its own claim can count what the cube unfolds into.
    CCountedPtr<CTextureCube> faces = new CTextureCube;
    for (uint32 face = 0; face < CTextureCube::NumFaces; ++face)
        faces->setTexture(face, new CTextureFile("a.tga"));
    CTextureEmboss emboss;
    emboss.setHeightMap(faces.get());

    const auto read = readStored<CTextureEmboss>(storedBytes(emboss));
    ASSERT_NE(read.getHeightMap(), nullptr);
    // The total must include everything the cube stands for, on top of the fixed shares. Otherwise
    // a relief could hide a deeply nested height map from the limit.
    EXPECT_EQ(read.getUnfoldedSize(), 512 + 512 + read.getHeightMap()->getUnfoldedSize());
}

TEST(ReliefTextures, ShareOnlyWhatTheirHeightMapSharesAndLetItGoOnceBuilt)
{
    static const Bytes heights(2 * 2 * 4, 100);
    auto *heightMap = new CTextureMem(heights.data(), uint32(heights.size()), false, false, 2, 2, CBitmap::RGBA);
    // The share name makes the memory texture shareable, and the relief follows its height map in
    // this. Forbidding sharing on the relief itself overrides that.
    heightMap->setShareName("heights");
    CTextureEmboss emboss;
    emboss.setHeightMap(heightMap);
    EXPECT_TRUE(emboss.supportSharing());
    emboss.setForbidSharing(true);
    EXPECT_FALSE(emboss.supportSharing());

    emboss.generate();
    EXPECT_EQ(emboss.getWidth(), 2u);
    // The relief still holds the height map, so the pointer is valid here although the pixels have
    // been let go.
    EXPECT_TRUE(heightMap->getPixels().empty()) << "a releasable height map is not kept once the relief is built";
}

} // namespace
