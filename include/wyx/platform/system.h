#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace KVPLATFORM
{

/// Name, release and architecture of the operating system; empty when unknown.
std::string describeOperatingSystem();

/// The first processor. What the system does not tell is empty or 0.
struct CProcessorFacts
{
    std::string Name;
    std::string Identifier;
    std::string Vendor;
    std::uint32_t Megahertz = 0;
    std::uint32_t NumProcessors = 1;
};

CProcessorFacts getProcessorFacts();

/// What the x86 identification instruction answers.
struct CProcessorIdentity
{
    std::string Vendor;
    std::uint32_t Signature = 0;
    std::uint32_t Features = 0;
};

/// Nothing on a processor without that instruction.
std::optional<CProcessorIdentity> identifyProcessor();

// Memory, in bytes; 0 when unknown.
std::uint64_t getTotalPhysicalMemory();
std::uint64_t getAvailablePhysicalMemory();
std::uint64_t getUsedAddressSpace();
std::uint64_t getUsedHeapMemory();

} // namespace KVPLATFORM
