/*
 * Helpers and sample records shared by the stream tests, among them CNet, whose sample() and
 * sampleBytes() describe one record as objects and as stored bytes. A change to a serial()
 * function here must be matched in those bytes. registerTestClasses() has to run before a CKnot or
 * CPeg is read through a pointer, since the stream creates such objects by class name.
 */
#pragma once

#include "support/records.h"

#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gmock/gmock.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace KVTEST
{

inline Bytes bytesOf(const KVMISC::CMemStream &stream)
{
    return {stream.bytes().begin(), stream.bytes().end()};
}

// Matches a callable that throws Error with a text containing the message, so tests need not
// repeat the whole text.
template <class Error>
auto fails(const std::string &message)
{
    return testing::ThrowsMessage<Error>(testing::HasSubstr(message));
}

struct CKnot : KVMISC::IStreamable, KVMISC::CRefCount
{
    KVMISC_CLASS_NAME(CKnot)

    void serial(KVMISC::IStream &stream) override { stream.serial(Weight, Self, Next); }

    sint16 Weight = 0;
    // A plain pointer that owns nothing, so it may point back at its own knot; Next owns what it
    // points to.
    CKnot *Self = nullptr;
    KVMISC::CCountedPtr<CKnot> Next;
};

struct CPeg : KVMISC::IStreamable
{
    KVMISC_CLASS_NAME(CPeg)

    void serial(KVMISC::IStream &) override {}
};

inline void registerTestClasses()
{
    // Emptying the registry first lets every test call this without registering a name twice.
    KVMISC::CClassRegistry::release();
    KVMISC::CClassRegistry::registerClass<CKnot>("CKnot");
    KVMISC::CClassRegistry::registerClass<CPeg>("CPeg");
}

/// A record with shared, null and self pointers and nested containers.
struct CNet
{
    void serial(KVMISC::IStream &stream)
    {
        stream.xmlPush("NET");
        stream.serialMagicCheck(KVMISC::fourLetters("KNET"));
        stream.serialClassVersion(2);
        stream.serial(Knots, Rows, Tags);
        stream.xmlSerialInNode("RAW", Raw);
        stream.xmlPop();
    }

    static CNet sample()
    {
        const KVMISC::CCountedPtr<CKnot> knot = new CKnot;
        knot->Weight = -2;
        knot->Self = knot;
        return {{knot, nullptr, knot}, {{"a", {0.5F, 2}}}, {"x & y"}, {7}};
    }

    static Bytes sampleBytes()
    {
        CBytes bytes;
        bytes.text("KNET").u8(2);
        // The first use of pointer 1 carries the class name and the content: -2 as 0xFFFE, Self as
        // 1 and Next as 0. Later uses are the bare number.
        bytes.u32(3).u64(1).str("CKnot").u16(0xFFFE).u64(1, 0).u64(0).u64(1);
        bytes.u32(1).str("a").u32(2).f32(0.5, 2);
        bytes.u32(1).str("x & y");
        return bytes.u32(1).u8(7);
    }

    std::vector<KVMISC::CCountedPtr<CKnot>> Knots;
    std::map<std::string, std::vector<float>> Rows;
    std::set<std::string> Tags;
    std::vector<uint8> Raw;
};

} // namespace KVTEST
