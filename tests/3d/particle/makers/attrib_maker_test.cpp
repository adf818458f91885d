/*
 * Tests what a maker inherits when it supplies only the calls required of it, and how the base
 * class is stored. CBareMaker answers with default values and leaves its type name, bounds, input,
 * clamping and particle notices to the interface. The last test covers serialSchemeOrValue(),
 * which fills an owner's pair of scheme and constant from one record.
 */
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// The least a maker must supply; everything else is the interface's own.
template <class T>
class CBareMaker : public CPSAttribMaker<T>
{
public:
    KVMISC_CLASS_NAME(CBareMaker)

    std::unique_ptr<CPSAttribMaker<T>> clone() const override { return std::make_unique<CBareMaker>(*this); }
    T get(const CPSEmitterSnapshot &) const override { return T{}; }
    T get(CPSLocated *, uint32) const override { return T{}; }
    const void *make(CPSLocated *, uint32, void *tab, uint32, uint32, bool, uint32, bool) const override { return tab; }
    void make4(CPSLocated *, uint32, void *, uint32, uint32, uint32) const override {}
    void makeN(CPSLocated *, uint32, void *, uint32, uint32, uint32, uint32) const override {}
    using CPSAttribMaker<T>::get;
};

} // namespace

TEST(AttribMaker, NamesItsValueTypeAsStoredDataDoes)
{
    EXPECT_EQ(CBareMaker<float>().getValueTypeName(), "float");
    // The stored names do not follow the C++ types: uint32 is called int32, and sint32 is UNKNOWN.
    // Other strings here would no longer agree with stored data.
    EXPECT_EQ(CBareMaker<uint32>().getValueTypeName(), "int32");
    EXPECT_EQ(CBareMaker<sint32>().getValueTypeName(), "UNKNOWN");
    EXPECT_EQ(CBareMaker<CRGBA>().getValueTypeName(), "CRGBA");
    EXPECT_EQ(CBareMaker<CPlaneBasis>().getValueTypeName(), "CPlaneBasis");
}

TEST(AttribMaker, HasNoInputClampOrMemoryOfItsOwn)
{
    CBareMaker<float> maker;
    EXPECT_FALSE(maker.hasMemory());
    EXPECT_EQ(maker.getMinValue(), 0.f);
    EXPECT_EQ(maker.getMaxValue(), 0.f);
    EXPECT_FALSE(maker.hasSelectableInput());
    EXPECT_FALSE(maker.supportsClamping());
    maker.setInput({inputRandom, 2});
    maker.setClamping(true);
    // Both setters are accepted without effect, so the getter still returns a default input.
    EXPECT_EQ(maker.getInput(), CPSMakerInput{});
    EXPECT_FALSE(maker.getClamping());
}

TEST(AttribMaker, ReportsTheCallsItDoesNotServe)
{
    CBareMaker<sint32> maker;
    {
        // The text is the condition of the assertion, and the block ends this expectation before
        // the next one begins.
        CExpectedAssertion expected("0");
        EXPECT_EQ(maker.get(0.5f), 0);
    }
    CExpectedAssertion expected("false");
    maker.deleteElement(0);
    maker.resize(10, 0);
    EXPECT_EQ(expected.count(), 2);
}

TEST(AttribMaker, StoresItsCycleCountAfterVersionOne)
{
    CBareMaker<float> maker;
    // A version byte of 1, then the cycle count, which is 1 unless set.
    EXPECT_EQ(storedBytes(maker), CBytes().u8(1).f32(1.f).bytes());
    loadFromBytes(maker, CBytes().u8(1).f32(2.5f));
    EXPECT_EQ(storedBytes(maker), CBytes().u8(1).f32(2.5f).bytes());
}

// An object read again takes what the record holds: a constant in place of the scheme it had, which would otherwise
// go on giving the values, as an emitter's particle counts and speeds did.
TEST(AttribMaker, ReadingAConstantDropsTheSchemeHeldBefore)
{
    std::unique_ptr<CPSAttribMaker<uint32>> scheme = std::make_unique<CBareMaker<uint32>>();
    uint32 value = 0;
    // The leading 0 says that a constant follows instead of a scheme.
    const Bytes stored = CBytes().u8(0).u32(7).bytes();
    KVMISC::CMemStream stream{std::span(stored)};
    serialSchemeOrValue(stream, scheme, value);
    EXPECT_EQ(scheme, nullptr);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(size_t(stream.getPosition()), stored.size());
}
