/*
 * Reports facts about the system, its processor and its memory, mostly by forwarding to
 * KVPLATFORM. Texts that the platform leaves empty are replaced by a fallback, and a processor
 * that can't be identified counts as having no features.
 */
#include "wyx/misc/runtime/system_info.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/clock.h"
#include "wyx/platform/system.h"

#include <atomic>

namespace KVMISC
{

namespace
{

constexpr uint32 MMXFeature = 1U << 23;
constexpr uint32 SSEFeature = 1U << 25;
constexpr uint32 HyperThreadingFeature = 1U << 28;

std::string textOr(const std::string &text, const char *fallback)
{
    return text.empty() ? fallback : text;
}

} // namespace

std::string CSystemInfo::getOS()
{
    return textOr(KVPLATFORM::describeOperatingSystem(), "Unknown");
}

std::string CSystemInfo::getProcessorDescription()
{
    const KVPLATFORM::CProcessorFacts facts = KVPLATFORM::getProcessorFacts();
    // Integer division rounds down to tens, so 2397 is shown as 2390MHz. A frequency of 0 means
    // that it isn't known.
    const std::string frequency = facts.Megahertz ? toString("%uMHz", facts.Megahertz / 10 * 10) : "UnknownFreq";
    return textOr(facts.Name, "UnknownProc") + " / " + textOr(facts.Identifier, "UnknownIdentifier") + " / " +
           textOr(facts.Vendor, "UnknownVendor") + " / " + frequency + " / " + toString(facts.NumProcessors) +
           " Processors found";
}

uint64 CSystemInfo::getProcessorFrequency(bool)
{
    static constinit std::atomic<bool> announced = false;
    // The exchange lets a single caller see false, so the message appears once even when several
    // threads ask at the same time.
    if (!announced.exchange(true))
        kvinfo("SI: CSystemInfo: Processor frequency is %.0f MHz", KVPLATFORM::TicksPerSecond / 1e6);
    return KVPLATFORM::TicksPerSecond;
}

bool CSystemInfo::hasCPUID()
{
    return KVPLATFORM::identifyProcessor().has_value();
}

uint32 CSystemInfo::getCPUID()
{
    const auto identity = KVPLATFORM::identifyProcessor();
    // With 0 for an unidentified processor, the feature tests built on this answer false without a
    // check of their own.
    return identity ? identity->Features : 0;
}

bool CSystemInfo::hasHyperThreading()
{
    const auto identity = KVPLATFORM::identifyProcessor();
    if (!identity)
        return false;

    // The family is in bits 8 to 11 of the signature and the extended family in bits 20 to 27. A
    // signature of 0xF29 gives family 15 and passes the test below, while 0x306A9 gives family 6
    // with extended family 0 and is turned down whatever its feature bit says.
    const uint32 family = identity->Signature >> 8 & 0xF;
    const uint32 extendedFamily = identity->Signature >> 20 & 0xFF;
    return (family == 15 || extendedFamily != 0) && identity->Vendor == "GenuineIntel" &&
           (identity->Features & HyperThreadingFeature) != 0;
}

bool CSystemInfo::hasMMX()
{
    return (getCPUID() & MMXFeature) != 0;
}

bool CSystemInfo::hasSSE()
{
    return (getCPUID() & SSEFeature) != 0;
}

// Ignores the path and answers with a fixed text.
std::string CSystemInfo::availableHDSpace(const std::string &)
{
    return "NoInfo";
}

uint64 CSystemInfo::availablePhysicalMemory()
{
    return KVPLATFORM::getAvailablePhysicalMemory();
}

uint64 CSystemInfo::totalPhysicalMemory()
{
    return KVPLATFORM::getTotalPhysicalMemory();
}

uint64 CSystemInfo::usedVirtualMemory()
{
    return KVPLATFORM::getUsedAddressSpace();
}

uint64 CSystemInfo::processUsedMemory()
{
    return KVPLATFORM::getUsedHeapMemory();
}

// Leaves both output arguments untouched and returns false, so callers must not read them.
bool CSystemInfo::getVideoInfo(std::string &, uint64 &)
{
    kvwarning("CSystemInfo::getVideoInfo : No primary display device found");
    return false;
}

} // namespace KVMISC
