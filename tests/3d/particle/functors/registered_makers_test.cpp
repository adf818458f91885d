/*
 * Checks the makers as the class registry and the records know them: their default values, bounds,
 * stored bytes, clones and byte order. Makers that read an input wrap a functor; memories hold a
 * scheme and operators hold two arguments, and a change of colour order has to reach these inner
 * makers too. Colours are given and stored as RGBA, while lookups return the order last set, and
 * storing puts a colour maker back into RGBA.
 */
#include "colors.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/class_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// Asks for one class and takes it to stand for the rest, as the three groups are registered
// together. It relies on create giving null for a name not registered yet; the probe itself is
// deleted at once by its unique_ptr.
void registerMakersOnce()
{
    if (std::unique_ptr<IClassable>(CClassRegistry::create("CPSColorBlender")))
        return;
    registerIntAttribMakers();
    registerFloatAttribMakers();
    registerColorAttribMakers();
}

template <class T>
std::unique_ptr<CPSAttribMaker<T>> created(const std::string &className)
{
    registerMakersOnce();
    std::unique_ptr<IClassable> object(CClassRegistry::create(className));
    auto *maker = dynamic_cast<CPSAttribMaker<T> *>(object.get());
    EXPECT_TRUE(maker) << className;
    EXPECT_EQ(object ? object->getClassName() : std::string(), className);
    // Both pointers refer to the same object, so one owner must let go before the other takes it,
    // or it would be deleted twice.
    object.release();
    return std::unique_ptr<CPSAttribMaker<T>>(maker);
}

/// The registered colour makers that read an input, as the registry makes them, with the keys and ends given.
std::vector<std::unique_ptr<CPSAttribMaker<CRGBA>>> colorMakers(CRGBA start, CRGBA end)
{
    std::vector<std::unique_ptr<CPSAttribMaker<CRGBA>>> makers;
    makers.push_back(std::make_unique<CPSColorBlender>(start, end));
    makers.push_back(std::make_unique<CPSColorBlenderExact>(start, end));
    const CRGBA keys[] = {start, end};
    makers.push_back(std::make_unique<CPSColorGradient>(keys, 2, 8));
    return makers;
}

} // namespace

TEST(RegisteredMakers, TheRegistryBuildsTheDefaults)
{
    const auto colorBlender = created<CRGBA>("CPSColorBlender");
    EXPECT_EQ(colorBlender->get(0), CRGBA(255, 255, 255, 255));
    EXPECT_EQ(colorBlender->get(1), CRGBA(0, 0, 0, 255));
    const auto exact = created<CRGBA>("CPSColorBlenderExact");
    EXPECT_EQ(exact->get(0), CRGBA(255, 255, 255, 255));
    EXPECT_EQ(exact->get(1), CRGBA(0, 0, 0, 255));
    EXPECT_EQ(created<CRGBA>("CPSColorGradient")->get(0.5f), CRGBA());

    const auto floatBlender = created<float>("CPSFloatBlender");
    EXPECT_EQ(floatBlender->getMinValue(), 0.1f);
    EXPECT_EQ(floatBlender->getMaxValue(), 1);
    EXPECT_EQ(floatBlender->getValueTypeName(), "float");
    EXPECT_EQ(created<float>("CPSFloatGradient")->get(1), 0);
    EXPECT_EQ(created<float>("CPSFloatCurve")->get(0.5f), 0);

    for (const char *name : {"CPSIntBlender", "CPSIntGradient"})
    {
        const auto maker = created<sint32>(name);
        // The blender cuts 5.5 to 5; the gradient, 0 to 10 over 10 stages, reads entry 5, which is
        // 5.
        EXPECT_EQ(maker->get(0.55f), 5) << name;
        EXPECT_EQ(maker->getMinValue(), 0) << name;
        EXPECT_EQ(maker->getMaxValue(), 10) << name;
        EXPECT_EQ(maker->getValueTypeName(), "UNKNOWN");
    }
    for (const char *name : {"CPSUIntBlender", "CPSUIntGradient"})
    {
        const auto maker = created<uint32>(name);
        EXPECT_EQ(maker->get(1), 10u) << name;
        EXPECT_EQ(maker->getMaxValue(), 10u) << name;
        EXPECT_EQ(maker->getValueTypeName(), "int32");
    }
    EXPECT_FALSE(colorBlender->hasMemory());
    EXPECT_TRUE(colorBlender->hasSelectableInput());
}

TEST(RegisteredMakers, BlendersAndCurvesReportTheirBounds)
{
    const struct
    {
        float Start, End, Min, Max;
    } blends[] = {{0.1f, 1, 0.1f, 1}, {3, -2, -2, 3}, {4, 4, 4, 4}};
    // A blender may run downwards, as from 3 to -2, so its bounds are sorted and not simply start
    // and end.
    for (const auto &[start, end, min, max] : blends)
    {
        const CPSFloatBlender blender(start, end);
        EXPECT_EQ(blender.getMinValue(), min);
        EXPECT_EQ(blender.getMaxValue(), max);
    }
    const CPSUIntBlender wide(4000000000u, 7);
    EXPECT_EQ(wide.getMinValue(), 7u);
    EXPECT_EQ(wide.getMaxValue(), 4000000000u);

    const sint32 keys[] = {3, -8, 12, 1};
    const CPSIntGradient gradient(keys, 4, 2);
    EXPECT_EQ(gradient.getMinValue(), -8);
    EXPECT_EQ(gradient.getMaxValue(), 12);

    CPSFloatCurve curve;
    curve.getFunctor().addCtrlPoint({0, 2});
    curve.getFunctor().addCtrlPoint({0.5f, -1});
    curve.getFunctor().addCtrlPoint({1, 5});
    curve.getFunctor().setSmoothing(false);
    // The samples fall on 0, 0.25, 0.5, 0.75 and 1 and so meet all three points, which makes the
    // bounds exactly -1 and 5.
    curve.getFunctor().setNumSamples(4);
    EXPECT_EQ(curve.getMinValue(), -1);
    EXPECT_EQ(curve.getMaxValue(), 5);
}

TEST(RegisteredMakers, RecordsHoldTheMakerAroundItsFunctor)
{
    // Version 2, the base record with the cycle count, the functor, the input kind, the clamp flag.
    const Bytes blender = CBytes().u8(2).u8(1).f32(1).u8(1).u8(255, 255, 255, 255, 0, 0, 0, 255).u32(0).u8(0);
    EXPECT_EQ(storedBytes(CPSColorBlender()), blender);
    // The functor's part is version 1, 10 stages, 2 keys and the keys 0 and 10; around it stand
    // the cycle count of 1, input kind 0 and no clamping.
    const Bytes gradient = CBytes().u8(2).u8(1).f32(1).u8(1).u32(10, 2, 0, 10).u32(0).u8(0);
    EXPECT_EQ(storedBytes(CPSIntGradient()), gradient);

    // Only a user parameter stores its index.
    CPSUIntBlender userParam(1, 2, 3);
    userParam.setInput({inputUserParam, 2});
    userParam.setClamping(true);
    // Kind 5 is followed by the index 2, so this record is four bytes longer than one of another
    // input kind. A reader has to look at the kind before it knows where the clamp flag is.
    const Bytes withIndex = CBytes().u8(2).u8(1).f32(3).u8(1).u32(1, 2).u32(5, 2).u8(1);
    EXPECT_EQ(storedBytes(userParam), withIndex);
    const auto readBack = readStored<CPSUIntBlender>(withIndex);
    EXPECT_EQ(readBack.getInput(), (CPSMakerInput{inputUserParam, 2}));
    EXPECT_TRUE(readBack.getClamping());

    // Version 1 has the kind alone.
    const auto old = readStored<CPSFloatBlender>(CBytes().u8(1).u8(1).f32(2).u8(1).f32(0, 8).u32(3).u8(1));
    EXPECT_EQ(old.getInput().Kind, inputSpeed);
    EXPECT_TRUE(old.getClamping());
    // Two cycles turn 0.25 into 0.5, half way to 8. 0.75 becomes 1.5, which clamping holds at 1
    // for the value 8; wrapping would give 0.5 and 4 again.
    EXPECT_EQ(old.getCycledValue(0.25f), 4);
    EXPECT_EQ(old.getCycledValue(0.75f), 8);
}

TEST(RegisteredMakers, ColourMakersProduceTheByteOrderLastSet)
{
    const CRGBA start(10, 20, 30, 40);
    const CRGBA end(200, 100, 0, 255);
    const float ratios[] = {0, 0.3f, 0.5f, 0.99999994f, 1};
    auto makers = colorMakers(start, end);
    for (auto &maker : makers)
    {
        const Bytes stored = storedBytes(*maker);
        std::vector<CRGBA> inRGBA;
        for (const float ratio : ratios)
            inRGBA.push_back(maker->get(ratio));

        maker->setColorFormat(CVertexBuffer::BGRA);
        // Setting the same order twice must swap once; a second swap would turn the colours back
        // to RGBA.
        maker->setColorFormat(CVertexBuffer::BGRA);
        for (size_t at = 0; at < inRGBA.size(); ++at)
            EXPECT_EQ(maker->get(ratios[at]), inColorFormat(inRGBA[at], CVertexBuffer::BGRA)) << maker->getClassName();

        // A copy keeps the order and shares nothing.
        const auto copy = maker->clone();
        EXPECT_EQ(copy->getClassName(), maker->getClassName());
        EXPECT_EQ(copy->get(0), CRGBA(30, 20, 10, 40));

        // Records hold RGBA, and leave the maker in RGBA order.
        EXPECT_EQ(storedBytes(*maker), stored) << maker->getClassName();
        for (size_t at = 0; at < inRGBA.size(); ++at)
            EXPECT_EQ(maker->get(ratios[at]), inRGBA[at]) << maker->getClassName();
        // Storing the original has reset its order, yet the clone stays in BGRA, so the two share
        // neither order nor colours.
        EXPECT_EQ(copy->get(0), CRGBA(30, 20, 10, 40));
    }
}

TEST(RegisteredMakers, ClonesShareNothing)
{
    const CRGBA keys[] = {CRGBA::Red, CRGBA::Blue};
    CPSColorGradient gradient(keys, 2, 4);
    gradient.setColorFormat(CVertexBuffer::BGRA);
    gradient.setInput({inputInvMass, 0});
    auto copy = gradient.clone();
    EXPECT_EQ(copy->get(0), CRGBA(0, 0, 255));
    EXPECT_EQ(copy->get(0.5f), gradient.get(0.5f));
    EXPECT_EQ(copy->getInput().Kind, inputInvMass);

    const CRGBA others[] = {CRGBA::Green, CRGBA::Green};
    // The clone is still in BGRA; green reads the same in both orders, so the check below needs no
    // swap. The cast to a reference throws if the clone is of another class.
    dynamic_cast<CPSColorGradient &>(*copy).getFunctor().setValues(others, 2, 1);
    EXPECT_EQ(gradient.get(0), CRGBA(0, 0, 255));
    EXPECT_EQ(copy->get(0), CRGBA::Green);
}

TEST(RegisteredMakers, MemoriesAndOperatorsComeWithMemory)
{
    const struct
    {
        const char *Name;
        std::string Type;
    } classes[] = {{"CPSColorMemory", "CRGBA"}, {"CPSColorBinOp", "CRGBA"},  {"CPSFloatMemory", "float"},
                   {"CPSFloatBinOp", "float"},  {"CPSIntMemory", "UNKNOWN"}, {"CPSIntBinOp", "UNKNOWN"},
                   {"CPSUIntMemory", "int32"},  {"CPSUIntBinOp", "int32"}};
    registerMakersOnce();
    for (const auto &[name, type] : classes)
    {
        std::unique_ptr<IClassable> object(CClassRegistry::create(name));
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(object->getClassName(), name);
        const auto *maker = dynamic_cast<const CPSAttribMakerBase *>(object.get());
        ASSERT_TRUE(maker) << name;
        EXPECT_EQ(maker->getValueTypeName(), type);
    }
    EXPECT_TRUE(created<CRGBA>("CPSColorMemory")->hasMemory());
    EXPECT_TRUE(created<sint32>("CPSIntBinOp")->hasMemory());
    EXPECT_EQ(CPSColorMemory().getDefaultValue(), CRGBA(255, 255, 255, 255));
    EXPECT_EQ(CPSFloatMemory().getDefaultValue(), 0);
    EXPECT_EQ(CPSUIntMemory().getDefaultValue(), 0u);
}

TEST(RegisteredMakers, ColourMemoriesHoldTheirDefaultInTheByteOrderLastSet)
{
    registerMakersOnce();
    CPSColorMemory memory;
    memory.setDefaultValue({10, 20, 30, 40});
    memory.setScheme(std::make_unique<CPSColorBlenderExact>(CRGBA(1, 2, 3, 4), CRGBA(1, 2, 3, 4)));
    const Bytes stored = storedBytes(memory);

    memory.setColorFormat(CVertexBuffer::BGRA);
    memory.setColorFormat(CVertexBuffer::BGRA);
    EXPECT_EQ(memory.getDefaultValue(), CRGBA(10, 20, 30, 40));
    // A snapshot without an emitter gives the default value in the order last set, whereas
    // getDefaultValue above answers in RGBA whatever the order.
    EXPECT_EQ(memory.get(CPSEmitterSnapshot{}), CRGBA(30, 20, 10, 40));
    // The scheme held inside follows the memory's order: (1, 2, 3, 4) becomes (3, 2, 1, 4).
    EXPECT_EQ(memory.getScheme()->get(0), CRGBA(3, 2, 1, 4));

    const auto copy = memory.clone();
    EXPECT_EQ(copy->get(CPSEmitterSnapshot{}), CRGBA(30, 20, 10, 40));

    EXPECT_EQ(storedBytes(memory), stored);
    EXPECT_EQ(memory.get(CPSEmitterSnapshot{}), CRGBA(10, 20, 30, 40));
    EXPECT_EQ(memory.getScheme()->get(0), CRGBA(1, 2, 3, 4));
    const auto readBack = readStored<CPSColorMemory>(stored);
    EXPECT_EQ(readBack.getDefaultValue(), CRGBA(10, 20, 30, 40));
}

TEST(RegisteredMakers, AColourMemoryGivesANewSchemeItsByteOrder)
{
    registerMakersOnce();
    CPSLocated emitter;
    const CPSEmitterSnapshot birth{&emitter, CVector::Null, CVector::Null, 1, 0};
    CPSColorMemory memory;
    memory.setScheme(std::make_unique<CPSColorBlenderExact>());
    memory.resize(4, 0);
    memory.setColorFormat(CVertexBuffer::BGRA);
    // The scheme arrives in RGBA after the order was set, so the memory has to convert it here, or
    // new particles would get colours in the wrong order.
    memory.setScheme(std::make_unique<CPSColorBlenderExact>(CRGBA(10, 20, 30, 40), CRGBA(10, 20, 30, 40)));
    // The scheme is evaluated at birth and the result is kept in the slot, so the lookup by index
    // works with a null located.
    memory.newElement(birth);
    EXPECT_EQ(memory.get(nullptr, 0), CRGBA(30, 20, 10, 40));

    const auto readBack = readStored<CPSColorMemory>(storedBytes(memory));
    // Values remembered per particle are in the record too, converted to RGBA like the default.
    EXPECT_EQ(readBack.get(nullptr, 0), CRGBA(10, 20, 30, 40));
}

TEST(RegisteredMakers, AColourOperatorGivesANewArgumentTheByteOrderOfTheOther)
{
    registerMakersOnce();
    CPSLocated emitter;
    const CPSEmitterSnapshot birth{&emitter, CVector::Null, CVector::Null, 1, 0};
    const CRGBA red(200, 0, 0, 255), blue(0, 0, 100, 255);
    auto sum = std::make_unique<CPSColorBinOp>();
    sum->setOp(add);
    sum->setArg(0, std::make_unique<CPSColorBlenderExact>(red, red));
    sum->setArg(1, std::make_unique<CPSColorBlenderExact>(blue, blue));
    // The memory takes over the operator below; moving the unique_ptr leaves the object in place,
    // so this reference stays good as long as the memory keeps that scheme.
    CPSColorBinOp &held = *sum;
    CPSColorMemory memory;
    memory.setScheme(std::move(sum));
    memory.resize(4, 0);
    memory.setColorFormat(CVertexBuffer::BGRA);
    // Left in RGBA, the new red would add its 200 to the channel in which the other argument has
    // its blue, 100 in BGRA. Converted, the sum is (100, 0, 200, 255), with alpha held at 255.
    held.setArg(0, std::make_unique<CPSColorBlenderExact>(red, red));
    memory.newElement(birth);
    EXPECT_EQ(held.getArg(0)->get(0), CRGBA(0, 0, 200, 255));

    memory.setColorFormat(CVertexBuffer::RGBA);
    EXPECT_EQ(memory.get(nullptr, 0), CRGBA(200, 0, 100, 255));
}

TEST(RegisteredMakers, ColourOperatorsStoreTheirArgumentsInRGBA)
{
    // The arguments are of two classes and are recreated by name on reading, so the classes have
    // to be registered.
    registerMakersOnce();
    CPSColorBinOp modulated;
    modulated.setOp(modulate);
    modulated.setArg(0, std::make_unique<CPSColorBlender>(CRGBA(10, 20, 30, 40), CRGBA(10, 20, 30, 40)));
    modulated.setArg(1, std::make_unique<CPSColorBlenderExact>());
    const Bytes stored = storedBytes(modulated);

    modulated.setColorFormat(CVertexBuffer::BGRA);
    EXPECT_EQ(modulated.getArg(0)->get(0), CRGBA(30, 20, 10, 40));
    // Writing puts the operator and its arguments back into RGBA, so the bytes match those taken
    // before the change of order.
    EXPECT_EQ(storedBytes(modulated), stored);
    EXPECT_EQ(modulated.getArg(0)->get(0), CRGBA(10, 20, 30, 40));

    const auto readBack = readStored<CPSColorBinOp>(stored);
    EXPECT_EQ(readBack.getOp(), modulate);
    EXPECT_EQ(readBack.getArg(0)->getClassName(), "CPSColorBlender");
    EXPECT_EQ(readBack.getArg(1)->get(0), CRGBA(255, 255, 255, 255));
}
