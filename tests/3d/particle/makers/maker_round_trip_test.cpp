/*
 * Builds float, integer and colour makers, many at the edges of their value types, stores each
 * through a polymorphic pointer, reads it back and stores it again. The two byte strings must
 * match, and so must the values, bounds, input and clamping that the makers report. Each case is a
 * name and a function that builds a fresh maker, so nothing is built until
 * expectEachReadsBackEqual runs the list. Many of those functions borrow keys and helpers from the
 * test body by reference, so a list must be run before they go out of scope.
 */
#include "support/records.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

void registerMakersOnce()
{
    // Several tests come here, and a local static runs its initialiser once in the process, so the
    // classes are registered a single time whichever test is first.
    static const bool registered = []
    {
        registerIntAttribMakers();
        registerFloatAttribMakers();
        registerColorAttribMakers();
        return true;
    }();
    (void)registered;
}

template <class T>
Bytes storedPolymorphic(std::unique_ptr<CPSAttribMaker<T>> &maker)
{
    // An empty stream writes and one built over bytes reads. serialPolymorphicPtr serves both
    // ways, which is why the pointer is taken by a reference that is not const.
    KVMISC::CMemStream stream;
    stream.serialPolymorphicPtr(maker);
    return {stream.bytes().begin(), stream.bytes().end()};
}

/// What a maker gives for one run of particles and at the ends of its range, and says of itself.
template <class T>
struct CBehaviour
{
    // Stays empty for a maker with memory, whose values go with particles and not with ratios.
    std::vector<T> AtRatios;
    T Min{}, Max{};
    CPSMakerInput Input;
    bool Clamping = false;

    /// Bit for bit, so that a value that is not a number equals itself.
    bool operator==(const CBehaviour &other) const
    {
        // Bits also tell -0 from 0, which == on floats takes as equal.
        const auto sameBits = [](const T &a, const T &b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
        // The sizes come first because std::equal reads as many elements from the other list as
        // this one has.
        return AtRatios.size() == other.AtRatios.size() &&
               std::equal(AtRatios.begin(), AtRatios.end(), other.AtRatios.begin(), sameBits) &&
               sameBits(Min, other.Min) && sameBits(Max, other.Max) && Input == other.Input &&
               Clamping == other.Clamping;
    }
};

template <class T>
CBehaviour<T> behaviourOf(const CPSAttribMaker<T> &maker)
{
    CBehaviour<T> behaviour;
    if (!maker.hasMemory())
        for (const float ratio : {0.f, 0.25f, 0.5f, 0.999f, 1.f})
            behaviour.AtRatios.push_back(maker.get(ratio));
    behaviour.Min = maker.getMinValue();
    behaviour.Max = maker.getMaxValue();
    behaviour.Input = maker.getInput();
    behaviour.Clamping = maker.getClamping();
    return behaviour;
}

/// Each maker, written and read back, is written again as the same bytes and behaves as it did.
template <class T>
void expectEachReadsBackEqual(
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<CPSAttribMaker<T>>()>>> &cases)
{
    // Must come before the first read: a stored maker carries its class name, and the reader needs
    // that class to be registered to build it.
    registerMakersOnce();
    for (const auto &[name, build] : cases)
    {
        std::unique_ptr<CPSAttribMaker<T>> maker = build();
        const Bytes stored = storedPolymorphic(maker);
        const CBehaviour<T> before = behaviourOf(*maker);

        KVMISC::CMemStream stream{std::span(stored)};
        std::unique_ptr<CPSAttribMaker<T>> read;
        ASSERT_NO_THROW(stream.serialPolymorphicPtr(read)) << name;
        ASSERT_NE(read, nullptr) << name;
        // The whole record must be used up, or whatever follows a maker in a longer stream would
        // be read from the wrong place.
        EXPECT_EQ(size_t(stream.getPosition()), stored.size()) << name;
        EXPECT_EQ(read->getClassName(), maker->getClassName()) << name;
        EXPECT_EQ(storedPolymorphic(read), stored) << name;
        EXPECT_TRUE(behaviourOf(*read) == before) << name;
    }
}

/// A maker of each input kind, each user parameter and each clamp setting that its setters take.
template <class Maker>
void addEveryInput(auto &cases, const std::string &name, std::function<Maker()> build)
{
    using T = decltype(build().get(0.f));
    // Goes one past inputClampedSquareLOD, so that value makes the trip too. A kind gives two
    // cases, one for each clamp setting; inputUserParam gives two for each index, and the other
    // kinds use index 0 alone.
    for (sint32 kind = inputAge; kind <= inputClampedSquareLOD + 1; ++kind)
        for (uint32 index = 0; index < (kind == inputUserParam ? MaxPSUserParam : 1); ++index)
            for (const bool clamp : {false, true})
                cases.emplace_back(name + " kind " + std::to_string(kind) + "/" + std::to_string(index) +
                                       (clamp ? " clamped" : ""),
                                   [=]() -> std::unique_ptr<CPSAttribMaker<T>>
                                   {
                                       // The case holds its own copies of kind, index and clamp,
                                       // as the loops have moved on by the time it runs.
                                       auto maker = std::make_unique<Maker>(build());
                                       maker->setInput({TInputKind(kind), index});
                                       maker->setClamping(clamp);
                                       return maker;
                                   });
}

// Each value of born becomes the default value for one newElement, which stores it. The wanted
// default is set after the loop, since the loop overwrites it. The scheme goes in first because
// newElement reports a memory that has none.
template <class Memory, class T>
std::unique_ptr<CPSAttribMaker<T>> memoryOf(std::unique_ptr<CPSAttribMaker<T>> scheme, T defaultValue, uint32 capacity,
                                            const std::vector<T> &born)
{
    auto memory = std::make_unique<Memory>();
    memory->setScheme(std::move(scheme));
    memory->resize(capacity, 0);
    for (const T &value : born)
    {
        memory->setDefaultValue(value);
        memory->newElement({});
    }
    memory->setDefaultValue(defaultValue);
    return memory;
}

// Takes over both arguments. Where one of them has memory, the callers pass the capacity and size
// that it already holds, such as 65535 and 1 for a memory with one born value.
template <class BinOp, class T>
std::unique_ptr<CPSAttribMaker<T>> operatorOf(TBinOp op, std::unique_ptr<CPSAttribMaker<T>> first,
                                              std::unique_ptr<CPSAttribMaker<T>> second, uint32 capacity, uint32 size)
{
    auto binOp = std::make_unique<BinOp>();
    binOp->setOp(op);
    binOp->setArg(0, std::move(first));
    binOp->setArg(1, std::move(second));
    binOp->resize(capacity, size);
    return binOp;
}

// Huge - -Huge overflows to infinity, and Highest - Lowest does not fit a sint32. Blenders between
// such ends try the widest span, where float arithmetic may give a value that is not a number;
// comparing results by bits allows for that.
constexpr float Huge = std::numeric_limits<float>::max();
constexpr float Infinite = std::numeric_limits<float>::infinity();
constexpr sint32 Lowest = std::numeric_limits<sint32>::min();
constexpr sint32 Highest = std::numeric_limits<sint32>::max();
constexpr uint32 HighestUnsigned = std::numeric_limits<uint32>::max();

} // namespace

TEST(MakerRoundTrip, FloatMakersReadBackWhatTheirSettersTake)
{
    using Cases = std::vector<std::pair<std::string, std::function<std::unique_ptr<CPSAttribMaker<float>>()>>>;
    Cases cases;
    addEveryInput<CPSFloatBlender>(cases, "blender", [] { return CPSFloatBlender(-Huge, Huge, 3.5f); });
    const float keys[] = {-Huge, 0, Huge, -1};
    addEveryInput<CPSFloatGradient>(cases, "gradient", [&] { return CPSFloatGradient(keys, 4, 1, 0.f); });
    cases.emplace_back("blender of infinite ends",
                       [] { return std::make_unique<CPSFloatBlender>(Infinite, -Infinite, -1e30f); });
    cases.emplace_back("gradient of many stages", [&] { return std::make_unique<CPSFloatGradient>(keys, 2, 4096); });
    // The sign of -0 could be lost unseen if results were compared with ==.
    const float infiniteKeys[] = {-0.f, 1, Infinite, -Infinite, 2};
    cases.emplace_back("gradient of infinite keys",
                       [&] { return std::make_unique<CPSFloatGradient>(infiniteKeys, 5, 3); });
    const auto curve = [](uint32 numSamples, bool smoothing)
    {
        auto maker = std::make_unique<CPSFloatCurve>(2.f);
        maker->getFunctor().setNumSamples(numSamples);
        maker->getFunctor().setSmoothing(smoothing);
        // The first numbers run -1, 0.5, 2, 0.5: out of order, two of them outside 0 to 1, and one
        // given twice with different second numbers. The curve must come back the same in spite of
        // all that.
        for (const auto &point : {CPSFloatCurveFunctor::CCtrlPoint{-1, 5}, {0.5f, -Huge}, {2, Huge}, {0.5f, 1}})
            maker->getFunctor().addCtrlPoint(point);
        return maker;
    };
    cases.emplace_back("curve of one sample", [&] { return curve(1, true); });
    cases.emplace_back("curve of many samples", [&] { return curve(1 << 16, false); });
    // The lambda returns a maker by value, so the copy is finished before the unique_ptr that owns
    // the original is gone.
    addEveryInput<CPSFloatCurve>(cases, "curve", [&] { return *curve(4, true); });
    cases.emplace_back("empty memory", []
                       { return memoryOf<CPSFloatMemory, float>(std::make_unique<CPSFloatBlender>(), Huge, 1, {}); });
    cases.emplace_back("memory as large as a located",
                       []
                       {
                           // 65535 is the largest capacity that can make the trip, as reading an
                           // array of 65536 is refused.
                           return memoryOf<CPSFloatMemory, float>(std::make_unique<CPSFloatBlender>(), -Huge, 65535,
                                                                  {Huge, -Infinite, 0, 3});
                       });
    for (const TBinOp op : {selectArg1, selectArg2, modulate, add, subtract})
        cases.emplace_back("operator " + std::to_string(op),
                           [op]
                           {
                               return operatorOf<CPSFloatBinOp, float>(
                                   op,
                                   memoryOf<CPSFloatMemory, float>(std::make_unique<CPSFloatBlender>(), 2, 65535, {1}),
                                   std::make_unique<CPSFloatBlender>(-Huge, Huge), 65535, 1);
                           });
    expectEachReadsBackEqual(cases);
}

TEST(MakerRoundTrip, IntegerMakersReadBackWhatTheirSettersTake)
{
    // Signed and unsigned makers have different base types, so each gets its own list and its own
    // run.
    std::vector<std::pair<std::string, std::function<std::unique_ptr<CPSAttribMaker<sint32>>()>>> signedCases;
    addEveryInput<CPSIntBlender>(signedCases, "blender", [] { return CPSIntBlender(Lowest, Highest, 0.5f); });
    const sint32 signedKeys[] = {Highest, Lowest, 0};
    addEveryInput<CPSIntGradient>(signedCases, "gradient", [&] { return CPSIntGradient(signedKeys, 3, 7, 9.f); });
    signedCases.emplace_back("gradient of many stages",
                             [&] { return std::make_unique<CPSIntGradient>(signedKeys, 2, 4096); });
    signedCases.emplace_back("memory",
                             [] {
                                 return memoryOf<CPSIntMemory, sint32>(std::make_unique<CPSIntBlender>(), Lowest, 65535,
                                                                       {Highest, Lowest, -1});
                             });
    for (const TBinOp op : {selectArg1, selectArg2, modulate, add, subtract})
        signedCases.emplace_back("operator " + std::to_string(op),
                                 [op]
                                 {
                                     // The memory is the second argument here, where the float
                                     // operators have it first. It has room for 9 values and holds
                                     // none.
                                     return operatorOf<CPSIntBinOp, sint32>(
                                         op, std::make_unique<CPSIntBlender>(Lowest, Highest),
                                         memoryOf<CPSIntMemory, sint32>(std::make_unique<CPSIntGradient>(), 7, 9, {}),
                                         9, 0);
                                 });
    expectEachReadsBackEqual(signedCases);

    std::vector<std::pair<std::string, std::function<std::unique_ptr<CPSAttribMaker<uint32>>()>>> unsignedCases;
    // The range runs downwards, from the highest value to 0, so end minus start wraps round in
    // unsigned arithmetic.
    addEveryInput<CPSUIntBlender>(unsignedCases, "blender", [] { return CPSUIntBlender(HighestUnsigned, 0, 2.f); });
    const uint32 unsignedKeys[] = {0, HighestUnsigned, 5};
    addEveryInput<CPSUIntGradient>(unsignedCases, "gradient", [&] { return CPSUIntGradient(unsignedKeys, 3, 1, 1.f); });
    unsignedCases.emplace_back("memory",
                               []
                               {
                                   return memoryOf<CPSUIntMemory, uint32>(std::make_unique<CPSUIntBlender>(),
                                                                          HighestUnsigned, 65535, {0, HighestUnsigned});
                               });
    for (const TBinOp op : {selectArg1, selectArg2, modulate, add, subtract})
        unsignedCases.emplace_back("operator " + std::to_string(op),
                                   [op]
                                   {
                                       return operatorOf<CPSUIntBinOp, uint32>(
                                           op, std::make_unique<CPSUIntGradient>(),
                                           std::make_unique<CPSUIntBlender>(HighestUnsigned, 0), 1, 1);
                                   });
    expectEachReadsBackEqual(unsignedCases);
}

TEST(MakerRoundTrip, ColourMakersReadBackWhatTheirSettersTakeInEitherByteOrder)
{
    using Cases = std::vector<std::pair<std::string, std::function<std::unique_ptr<CPSAttribMaker<CRGBA>>()>>>;
    // The first key differs in all four channels, so swapped bytes would show.
    const CRGBA keys[] = {CRGBA(1, 2, 3, 4), CRGBA(255, 0, 128, 0), CRGBA(0, 255, 0, 255)};
    for (const auto format : {CVertexBuffer::RGBA, CVertexBuffer::BGRA})
    {
        Cases cases;
        // Sets the format on the finished maker. For a memory or an operator that is the outer
        // one, after its scheme or arguments are in place.
        const auto inFormat = [format](std::unique_ptr<CPSAttribMaker<CRGBA>> maker)
        {
            maker->setColorFormat(format);
            return maker;
        };
        addEveryInput<CPSColorBlender>(cases, "sampled blender",
                                       [&] { return CPSColorBlender(keys[0], keys[1], 4.f); });
        addEveryInput<CPSColorBlenderExact>(cases, "exact blender",
                                            [&] { return CPSColorBlenderExact(keys[1], keys[2], 0.25f); });
        addEveryInput<CPSColorGradient>(cases, "gradient", [&] { return CPSColorGradient(keys, 3, 5, 2.f); });
        // Wraps the cases added so far, which addEveryInput built without a format. The new
        // function must hold a copy of the old build: by reference it would call itself without
        // end. The cases added below call inFormat themselves, so this loop has to stay above
        // them.
        for (auto &[name, build] : cases)
            build = [build, inFormat] { return inFormat(build()); };
        cases.emplace_back("memory",
                           [&]
                           {
                               return inFormat(memoryOf<CPSColorMemory, CRGBA>(
                                   std::make_unique<CPSColorGradient>(keys, 3, 2), keys[1], 65535, {keys[0], keys[2]}));
                           });
        for (const TBinOp op : {selectArg1, selectArg2, modulate, add, subtract})
            cases.emplace_back(
                "operator " + std::to_string(op),
                [&, op]
                {
                    return inFormat(operatorOf<CPSColorBinOp, CRGBA>(
                        op, std::make_unique<CPSColorBlenderExact>(keys[0], keys[2]),
                        memoryOf<CPSColorMemory, CRGBA>(std::make_unique<CPSColorBlender>(), keys[2], 3, {keys[1]}), 3,
                        1));
                });
        // The case names are the same in both passes, so a failure needs the format beside it.
        SCOPED_TRACE(format);
        expectEachReadsBackEqual(cases);
    }
}
