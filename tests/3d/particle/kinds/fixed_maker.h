/*
 * Stands in for an attribute scheme in the particle tests: get and the make family hand out one
 * stored value, whatever located or index they are given. The make variants differ in how many
 * elements they ask fill to write, and fill puts colours in the byte order last set through
 * setColorFormat. The newElement, deleteElement and resize callbacks leave their traces in public
 * fields that a test can read directly.
 */
#pragma once

#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/misc/stream/class_registry.h"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace KVTEST
{

/// A scheme that gives the same value to every particle, and counts what its owner tells it.
template <class T>
class CFixedMaker : public KV3D::CPSAttribMaker<T>
{
public:
    explicit CFixedMaker(T value = T{}, bool memory = false) : Value(value) { this->_HasMemory = memory; }

    static std::string name() { return "CFixedMaker_" + std::string(KV3D::CPSValueTraits<T>::TypeName); }
    static void registerOnce()
    {
        // The function-local static runs the registration once for each T, however often this is
        // called.
        static const bool registered = []
        {
            KVMISC::CClassRegistry::registerClass<CFixedMaker>(name());
            return true;
        }();
        (void)registered;
    }

    std::string getClassName() const override { return name(); }
    std::unique_ptr<KV3D::CPSAttribMaker<T>> clone() const override { return std::make_unique<CFixedMaker>(*this); }
    void serial(KVMISC::IStream &stream) override
    {
        // Base fields come first in the record, then Value; the counters, Capacity and Format are
        // not stored.
        KV3D::CPSAttribMaker<T>::serial(stream);
        stream.serial(Value);
    }

    T get(const KV3D::CPSEmitterSnapshot &) const override { return Value; }
    T get(KV3D::CPSLocated *, uint32) const override { return Value; }
    const void *make(KV3D::CPSLocated *, uint32, void *tab, uint32 stride, uint32 numAttrib, bool, uint32,
                     bool) const override
    {
        fill(tab, stride, numAttrib);
        return tab;
    }
    void make4(KV3D::CPSLocated *, uint32, void *tab, uint32 stride, uint32 numAttrib, uint32) const override
    {
        fill(tab, stride, 4 * numAttrib);
    }
    void makeN(KV3D::CPSLocated *, uint32, void *tab, uint32 stride, uint32 numAttrib, uint32 nbReplicate,
               uint32) const override
    {
        // Replicas lie one stride apart like separate elements, so 5 attributes replicated 3 times
        // fill 15 slots.
        fill(tab, stride, nbReplicate * numAttrib);
    }
    T getMinValue() const override { return Value; }
    T getMaxValue() const override { return Value; }

    void setColorFormat(KV3D::CVertexBuffer::TVertexColorFormat format) override { Format = format; }

    void newElement(const KV3D::CPSEmitterSnapshot &) override { ++Births; }
    void deleteElement(uint32) override { ++Deaths; }
    void resize(uint32 capacity, uint32) override { Capacity = capacity; }

    T Value;
    int Births = 0;
    int Deaths = 0;
    uint32 Capacity = 0;
    KV3D::CVertexBuffer::TVertexColorFormat Format = KV3D::CVertexBuffer::RGBA;

private:
    void fill(void *tab, uint32 stride, uint32 count) const
    {
        // Swapping a copy keeps Value itself in RGBA order: get still returns (200, 100, 50, 255)
        // while a BGRA buffer receives 50, 100, 200, 255.
        T value = Value;
        if constexpr (std::is_same_v<T, KVMISC::CRGBA>)
        {
            if (Format == KV3D::CVertexBuffer::BGRA)
                std::swap(value.R, value.B);
        }
        // Advancing by stride but copying just sizeof(T) bytes leaves the other fields of an
        // interleaved vertex untouched.
        auto *out = static_cast<uint8 *>(tab);
        for (uint32 k = 0; k < count; ++k, out += stride)
            std::memcpy(out, &value, sizeof(T));
    }
};

} // namespace KVTEST
