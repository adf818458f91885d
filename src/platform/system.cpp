#include "wyx/platform/system.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <string_view>
#include <thread>

#include <malloc.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace KVPLATFORM
{

namespace
{

constexpr std::uint64_t BytesPerKilobyte = 1024;

using TFields = std::map<std::string, std::string>;

std::string stripBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

/// The "name : value" lines of one of the kernel's reports, up to the first empty line.
TFields readFields(const char *path)
{
    TFields fields;
    std::ifstream report(path);
    for (std::string line; std::getline(report, line) && !line.empty();)
    {
        if (const std::size_t colon = line.find(':'); colon != std::string::npos)
            fields.emplace(stripBlanks(line.substr(0, colon)), stripBlanks(line.substr(colon + 1)));
    }
    return fields;
}

std::uint64_t readLeadingNumber(const std::string &text)
{
    std::uint64_t number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

} // namespace

std::string describeOperatingSystem()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return std::string(names.sysname) + ' ' + names.release + ' ' + names.machine;
}

CProcessorFacts getProcessorFacts()
{
    TFields fields = readFields("/proc/cpuinfo");

    CProcessorFacts facts;
    facts.Name = fields["model name"];
    facts.Vendor = fields["vendor_id"];
    if (fields.contains("cpu family"))
        facts.Identifier =
            "Family " + fields["cpu family"] + " Model " + fields["model"] + " Stepping " + fields["stepping"];
    facts.Megahertz = static_cast<std::uint32_t>(readLeadingNumber(fields["cpu MHz"]));
    facts.NumProcessors = std::max(std::thread::hardware_concurrency(), 1U);
    return facts;
}

std::optional<CProcessorIdentity> identifyProcessor()
{
#if defined(__x86_64__)
    unsigned vendor[3] = {};
    unsigned unused = 0;
    CProcessorIdentity identity;
    if (__get_cpuid(0, &unused, &vendor[0], &vendor[2], &vendor[1]) &&
        __get_cpuid(1, &identity.Signature, &unused, &unused, &identity.Features))
    {
        identity.Vendor.assign(reinterpret_cast<const char *>(vendor), sizeof(vendor));
        return identity;
    }
#endif
    return std::nullopt;
}

std::uint64_t getTotalPhysicalMemory()
{
    struct sysinfo figures = {};
    return sysinfo(&figures) == 0 ? std::uint64_t{figures.totalram} * figures.mem_unit : 0;
}

std::uint64_t getAvailablePhysicalMemory()
{
    // Unlike the free memory of sysinfo, this counts the file cache, which the system gives up on demand.
    return readLeadingNumber(readFields("/proc/meminfo")["MemAvailable"]) * BytesPerKilobyte;
}

std::uint64_t getUsedAddressSpace()
{
    return readLeadingNumber(readFields("/proc/self/status")["VmSize"]) * BytesPerKilobyte;
}

std::uint64_t getUsedHeapMemory()
{
    const auto heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

} // namespace KVPLATFORM
