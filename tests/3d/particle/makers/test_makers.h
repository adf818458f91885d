/*
 * Provides makers that let tests look inside the maker templates. The memory and operator classes
 * open up protected state of their bases, while the probe stands in as an argument, writes values
 * that reveal which index was read and logs the calls it gets. Tests that read these classes from
 * a stream call the registration function first, so that the registry knows their names.
 */
#pragma once

#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_memory.h"
#include "wyx/misc/stream/class_registry.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace KVTEST
{

/// A memory maker of any value type, as the registered classes are.
template <class T>
class CTestMemory : public KV3D::CPSAttribMakerMemory<T>
{
public:
    KVMISC_CLASS_NAME(CTestMemory)

    CTestMemory() = default;
    std::unique_ptr<KV3D::CPSAttribMaker<T>> clone() const override { return std::make_unique<CTestMemory>(*this); }

    /// Each value in turn, as births without an emitter.
    void bear(const std::vector<T> &values)
    {
        // Without an emitter a birth takes the default value, so the default is set before each
        // `newElement`. It stays changed afterwards: `bear({3, 5})` leaves 5 as the default.
        for (const T &value : values)
        {
            this->setDefaultValue(value);
            this->newElement({});
        }
    }
    uint32 size() const { return this->_Values.getSize(); }
    // Lets a test tell whether `make` returned a pointer into the memory's own values or filled
    // the caller's buffer.
    const T *table() const { return this->_Values.data(); }
};

template <class T>
class CTestBinOp : public KV3D::CPSAttribMakerBinOp<T>
{
public:
    KVMISC_CLASS_NAME(CTestBinOp)

    CTestBinOp() = default;
    // Takes over both arguments; the pointers passed in are empty afterwards.
    CTestBinOp(KV3D::TBinOp op, std::unique_ptr<KV3D::CPSAttribMaker<T>> first,
               std::unique_ptr<KV3D::CPSAttribMaker<T>> second)
    {
        this->setOp(op);
        this->setArg(0, std::move(first));
        this->setArg(1, std::move(second));
    }
    std::unique_ptr<KV3D::CPSAttribMaker<T>> clone() const override { return std::make_unique<CTestBinOp>(*this); }
    uint32 size() const { return this->_Size; }
};

/// One call that a CProbeMaker received.
struct CProbeCall
{
    // `make4` and `makeN` receive neither `AllowOwnTable` nor `ForceClamp`, so their calls are
    // logged with false for both. The number of copies is not logged, and `NumAttrib` counts
    // values before they are replicated.
    uint32 StartIndex;
    uint32 NumAttrib;
    bool AllowOwnTable;
    uint32 SrcStep;
    bool ForceClamp;
    bool operator==(const CProbeCall &) const = default;
};

/// Makes `Scale` × the index of the source particle that each value reads, and records its calls. `get` gives `Scale`
/// and counts its turn in `Order`.
template <class T>
class CProbeMaker : public KV3D::CPSAttribMaker<T>
{
public:
    // The value type is part of the name, because the template is registered for more than one
    // type.
    std::string getClassName() const override
    {
        return "CProbeMaker_" + std::string(KV3D::CPSValueTraits<T>::TypeName);
    }

    // `order` is borrowed and must outlive the maker and its clones; when it is null, `get` keeps
    // no record.
    explicit CProbeMaker(T scale = T(1), std::vector<int> *order = nullptr, int name = 0)
        : Scale(scale), Order(order), Name(name)
    {
    }
    // The copy shares `Calls` and `Order` with its source, so calls made on a clone can be read
    // from the maker the test still holds.
    std::unique_ptr<KV3D::CPSAttribMaker<T>> clone() const override { return std::make_unique<CProbeMaker>(*this); }

    T get(const KV3D::CPSEmitterSnapshot &) const override { return turn(); }
    T get(KV3D::CPSLocated *, uint32) const override { return turn(); }
    // Fills `tab` and returns it even when its own table is allowed; `forceClamp` is logged but
    // has no effect on the values.
    const void *make(KV3D::CPSLocated *, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
                     bool allowOwnTable, uint32 srcStep, bool forceClamp) const override
    {
        Calls->push_back({startIndex, numAttrib, allowOwnTable, srcStep, forceClamp});
        fill(startIndex, tab, stride, numAttrib, 1, srcStep);
        return tab;
    }
    void make4(KV3D::CPSLocated *, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib,
               uint32 srcStep) const override
    {
        Calls->push_back({startIndex, numAttrib, false, srcStep, false});
        fill(startIndex, tab, stride, numAttrib, 4, srcStep);
    }
    void makeN(KV3D::CPSLocated *, uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
               uint32 srcStep) const override
    {
        Calls->push_back({startIndex, numAttrib, false, srcStep, false});
        fill(startIndex, tab, stride, numAttrib, nbReplicate, srcStep);
    }
    // The bounds are plain fields for the test to set, unrelated to the values that `fill` writes.
    T getMinValue() const override { return Min; }
    T getMaxValue() const override { return Max; }

    T Scale;
    T Min{};
    T Max{};
    std::vector<int> *Order;
    int Name;
    std::shared_ptr<std::vector<CProbeCall>> Calls = std::make_shared<std::vector<CProbeCall>>();

private:
    T turn() const
    {
        if (Order)
            Order->push_back(Name);
        return Scale;
    }
    // Writes `copies` equal values per source index, `stride` bytes apart. With `Scale` 2,
    // `startIndex` 3 and step 0x8000, the first two values read indices 1 and 2 and come out as 2
    // and 4.
    void fill(uint32 startIndex, void *tab, uint32 stride, uint32 numAttrib, uint32 copies, uint32 srcStep) const
    {
        auto *dest = static_cast<uint8 *>(tab);
        for (uint32 k = 0; k < numAttrib; ++k)
        {
            // The product is kept to 32 bits before the shift, so it wraps: at step 0x10000 index
            // 65536 reads as 0.
            const T value = T(Scale * T(uint32(uint32(startIndex + k) * srcStep) >> 16));
            for (uint32 copy = 0; copy < copies; ++copy, dest += stride)
                std::memcpy(dest, &value, sizeof(T));
        }
    }
};

/// Registers the makers above that tests store, once.
inline void registerTestMakers()
{
    // The initialiser of a local static runs once, and an inline function has one such static for
    // the whole program, so several test files can call this.
    static const bool registered = []
    {
        KVMISC::CClassRegistry::registerClass<CProbeMaker<float>>("CProbeMaker_float");
        KVMISC::CClassRegistry::registerClass<CProbeMaker<uint32>>("CProbeMaker_int32");
        KVMISC::CClassRegistry::registerClass<CTestMemory<float>>("CTestMemory");
        KVMISC::CClassRegistry::registerClass<CTestBinOp<float>>("CTestBinOp");
        return true;
    }();
    (void)registered;
}

} // namespace KVTEST
