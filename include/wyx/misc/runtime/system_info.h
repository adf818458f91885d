#pragma once

#include "wyx/misc/types.h"

#include <string>

namespace KVMISC
{

/// Facts about the machine. None of these throws; amounts of memory are in bytes.
class CSystemInfo
{
public:
    static std::string getOS();

    /// "name / identifier / vendor / 2790MHz / 8 Processors found"
    static std::string getProcessorDescription();

    /// The rate, in hertz, of the counter that the hierarchical timers read. The system states it, so that it takes
    /// no time whether or not `quick` is set.
    static uint64 getProcessorFrequency(bool quick = false);

    static bool hasCPUID();

    /// The processor's feature bits; 0 without hasCPUID.
    static uint32 getCPUID();

    static bool hasHyperThreading();
    static bool hasMMX();
    static bool hasSSE();
    static bool isNT() { return false; }

    /// Free disk space is not reported: the answer is "NoInfo".
    static std::string availableHDSpace(const std::string &path);

    static uint64 availablePhysicalMemory();
    static uint64 totalPhysicalMemory();
    static uint64 usedVirtualMemory();

    /// What the process holds on its heap.
    static uint64 processUsedMemory();

    /// The foundation sees no display: this warns and returns false.
    static bool getVideoInfo(std::string &deviceName, uint64 &driverVersion);
};

} // namespace KVMISC
