/*
 * Checks how the colour, size, plane basis and texture properties of particles switch between a
 * constant and a scheme, and how they are stored. One class inherits all four, so a single object
 * serves every test, and its counters record the change hooks. Setters take ownership of a scheme
 * through a unique pointer, while textures and groups are shared by reference count. The storing
 * tests register the maker classes first, because a scheme is read back as an object of its stored
 * class.
 */
#include "fixed_maker.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "wyx/3d/particle/kinds/ps_particle_properties.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

using namespace KV3D;
using KVTEST::Bytes;
using KVTEST::CBytes;
using KVTEST::CFixedMaker;

namespace
{

/// Every property, unbound.
class CAllProperties : public CPSColoredParticle,
                       public CPSSizedParticle,
                       public CPSRotated3DPlaneParticle,
                       public CPSTexturedParticle
{
public:
    using CPSColoredParticle::serialColorScheme;
    using CPSRotated3DPlaneParticle::serialPlaneBasisScheme;
    using CPSSizedParticle::resizeSize;
    using CPSTexturedParticle::serialTextureScheme;

    // Counters for the two change hooks. They rise when a setter reports a change, and the reading
    // tests rely on them staying at zero.
    int ColorChanges = 0;
    int TextureChanges = 0;

protected:
    // No owner means that there is no located object to take a capacity from or to tell about a
    // new scheme, so the properties are tested on their own.
    CPSLocated *getColorOwnerLocated() const override { return nullptr; }
    CPSLocated *getSizeOwnerLocated() const override { return nullptr; }
    CPSLocated *getPlaneBasisOwnerLocated() const override { return nullptr; }
    CPSLocated *getTextureIndexOwnerLocated() const override { return nullptr; }
    void colorSetupChanged() override { ++ColorChanges; }
    void textureSetupChanged() override { ++TextureChanges; }
};

// Only writes, despite its name: it runs the given call on an output stream and returns the bytes.
// Taking a function lets one helper serve the separate serial methods of the four bases.
Bytes roundTrip(const std::function<void(KVMISC::IStream &)> &serial)
{
    KVMISC::CMemStream stream;
    serial(stream);
    return {stream.bytes().begin(), stream.bytes().end()};
}

void readFrom(const Bytes &bytes, const std::function<void(KVMISC::IStream &)> &serial)
{
    KVMISC::CMemStream stream{std::span(bytes)};
    serial(stream);
    EXPECT_EQ(size_t(stream.getPosition()), bytes.size());
}

} // namespace

TEST(PSProperties, ConstantsAndSchemesReplaceEachOther)
{
    CAllProperties properties;
    EXPECT_EQ(properties.getColor(), CRGBA::White);
    EXPECT_EQ(properties.getSize(), 0.3f);
    EXPECT_EQ(properties.getPlaneBasis(), CPlaneBasis(CVector(1, 0, 0), CVector(0, 1, 0)));

    properties.setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA::Red));
    EXPECT_NE(properties.getColorScheme(), nullptr);
    properties.setColor(CRGBA::Blue);
    // A constant drops the scheme, so at most one of the two is in force. Setting the scheme and
    // setting the constant each called the hook, hence two changes.
    EXPECT_EQ(properties.getColorScheme(), nullptr);
    EXPECT_EQ(properties.getColor(), CRGBA::Blue);
    EXPECT_EQ(properties.ColorChanges, 2);

    auto sizes = std::make_unique<CFixedMaker<float>>(2.f, true);
    // The raw pointer is kept because the unique pointer is moved away in the next line. It stays
    // valid while the properties hold the scheme.
    auto *sizeScheme = sizes.get();
    properties.setSizeScheme(std::move(sizes));
    properties.resizeSize(40);
    EXPECT_EQ(sizeScheme->Capacity, 40u) << "a scheme with memory follows the capacity";
    {
        KVTEST::CExpectedAssertion assertion("size < (1 << 16)");
        // 1 << 16 is 65536, the first size that is refused; 65535 would still pass the condition.
        properties.resizeSize(1 << 16);
    }
    KVTEST::CExpectedAssertion assertion("size != NULL");
    properties.setSizeScheme(nullptr);
}

TEST(PSProperties, TexturesGroupsAndIndexSchemes)
{
    CAllProperties properties;
    {
        // Without a group the scheme could be neither drawn nor stored.
        KVTEST::CExpectedAssertion assertion("_TexGroup");
        properties.setTextureIndexScheme(std::make_unique<CFixedMaker<sint32>>(2));
    }
    EXPECT_EQ(properties.getTextureIndexScheme(), nullptr);
    const CCountedPtr<CTextureGrouped> group = new CTextureGrouped;
    properties.setTextureGroup(group);
    properties.setTextureIndex(3);
    properties.setTextureIndexScheme(std::make_unique<CFixedMaker<sint32>>(2));
    EXPECT_EQ(properties.getTextureGroup(), group.get());
    {
        // A null group is refused and changes nothing: the group and its index scheme are both
        // still there afterwards.
        KVTEST::CExpectedAssertion assertion("texGroup");
        properties.setTextureGroup(nullptr);
    }
    EXPECT_EQ(properties.getTextureGroup(), group.get());
    EXPECT_NE(properties.getTextureIndexScheme(), nullptr);

    const CCountedPtr<ITexture> texture = new CTextureMem;
    properties.setTexture(texture);
    EXPECT_EQ(properties.getTexture(), texture.get());
    EXPECT_EQ(properties.getTextureGroup(), nullptr);
    EXPECT_EQ(properties.getTextureIndexScheme(), nullptr);
    // Six setter calls were made on this object, two of them refused by an assertion, and three
    // changes were reported.
    EXPECT_EQ(properties.TextureChanges, 3);
}

TEST(PSProperties, AGroupSetAsTheTextureFirstStaysAliveAsTheGroup)
{
    struct CWatchedGroup : CTextureGrouped
    {
        explicit CWatchedGroup(bool &destroyed) : Destroyed(destroyed) {}
        ~CWatchedGroup() override { Destroyed = true; }
        // A reference to a flag outside the block, so that the flag can still be read after the
        // group and the properties are gone.
        bool &Destroyed;
    };
    bool destroyed = false;
    {
        // The kind holds the only reference to the group while it is its plain texture.
        CAllProperties properties;
        auto *group = new CWatchedGroup(destroyed);
        properties.setTexture(group);
        // The new reference has to be taken before the plain texture is released. In the other
        // order the count would fall to zero and the group would be destroyed while it is being
        // set.
        properties.setTextureGroup(group);
        ASSERT_FALSE(destroyed);
        EXPECT_EQ(properties.getTextureGroup(), group);
        EXPECT_EQ(properties.getTexture(), nullptr);
    }
    EXPECT_TRUE(destroyed);
}

TEST(PSProperties, StoredWithAFlagOrAPointerFirst)
{
    CFixedMaker<CRGBA>::registerOnce();
    CAllProperties properties;
    properties.setColor(CRGBA(1, 2, 3, 4));
    // Version 1, a flag byte of 0 for no scheme, then the four colour bytes. The plane basis below
    // has no flag: a null pointer of eight bytes takes its place, followed by the X and Y axes as
    // six floats.
    const Bytes constant = CBytes().u8(1).u8(0).u8(1, 2, 3, 4);
    EXPECT_EQ(roundTrip([&](auto &stream) { properties.serialColorScheme(stream); }), constant);
    EXPECT_EQ(roundTrip([&](auto &stream) { properties.serialPlaneBasisScheme(stream); }),
              Bytes(CBytes().u8(1).u64(0).f32(1, 0, 0, 0, 1, 0)));

    properties.setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA::Green));
    const Bytes withScheme = roundTrip([&](auto &stream) { properties.serialColorScheme(stream); });
    CAllProperties readBack;
    readFrom(withScheme, [&](auto &stream) { readBack.serialColorScheme(stream); });
    ASSERT_NE(readBack.getColorScheme(), nullptr);
    EXPECT_EQ(readBack.getColorScheme()->get(nullptr, 0), CRGBA::Green);
    // Reads into the object that already holds a scheme, which a record without one must remove.
    readFrom(constant, [&](auto &stream) { readBack.serialColorScheme(stream); });
    EXPECT_EQ(readBack.getColorScheme(), nullptr) << "a stored constant drops the scheme";
    EXPECT_EQ(readBack.getColor(), CRGBA(1, 2, 3, 4));
    EXPECT_EQ(readBack.ColorChanges, 0) << "reading calls no hook";
}

TEST(PSProperties, AFirstVersionGroupReadWithAnIndexSchemeSetsTheIndexToZero)
{
    register3dSerialClasses();
    CFixedMaker<sint32>::registerOnce();
    CAllProperties properties;
    properties.setTextureGroup(new CTextureGrouped);
    properties.setTextureIndexScheme(std::make_unique<CFixedMaker<sint32>>(5));
    Bytes stored = roundTrip([&](auto &stream) { properties.serialTextureScheme(stream); });
    // The first version ends with the scheme.
    stored[0] = 1;
    // The current record has four more bytes after the scheme. Cutting them off and putting 1 in
    // the version byte turns it into a first version record.
    stored.resize(stored.size() - 4);

    CAllProperties readBack;
    // A value other than zero, so that the 0 at the end must come from reading and not from the
    // initial state.
    readBack.setTextureIndex(7);
    readFrom(stored, [&](auto &stream) { readBack.serialTextureScheme(stream); });
    EXPECT_NE(readBack.getTextureGroup(), nullptr);
    EXPECT_NE(readBack.getTextureIndexScheme(), nullptr);
    EXPECT_EQ(readBack.getTextureIndex(), 0);
}
