/*
 * Turns a fuzzer's bytes into counts, floats and names for a row of operations, and turns a broken
 * promise of the engine into a crash that the fuzzer records. The trap, once added to the
 * assertion log, sends each message to fail, which aborts, unless the shared count of living
 * CCallerMayErr objects is above zero. The trap must be added before the first operation, or
 * failed assertions do not reach it.
 */
#include "operations.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/displayer.h"
#include "wyx/misc/log/log.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace KVFUZZ
{

namespace
{

// A count and not a flag, so that when scopes nest, the end of the inner one does not arm the trap
// again.
int CallersThatMayErr = 0;

class CAssertionTrap : public KVMISC::IDisplayer
{
    void doDisplay(const KVMISC::CDisplayInfo &, const char *message) override
    {
        if (CallersThatMayErr > 0)
            return;
        fail(std::string("engine assertion failed: ") + message);
    }
};

} // namespace

uint32 COperationReader::count()
{
    static constexpr std::array<uint32, 16> Extremes = {
        0, 1, 2, 3, 4, 7, 8, 16, 255, 256, 65535, 65536, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
    // Bytes 0 to 15 pick from the table and the rest give 0 to 239: byte 12 gives 0x7fffffff, byte
    // 20 gives 4.
    const uint8 choice = byte();
    return choice < Extremes.size() ? Extremes[choice] : uint32(choice - Extremes.size());
}

float COperationReader::value()
{
    using TLimits = std::numeric_limits<float>;
    static constexpr std::array<float, 20> Extremes = {0.f,
                                                       -0.f,
                                                       1.f,
                                                       -1.f,
                                                       0.5f,
                                                       0.01f,
                                                       1e-4f,
                                                       TLimits::denorm_min(),
                                                       TLimits::min(),
                                                       TLimits::epsilon(),
                                                       1e6f,
                                                       -1e6f,
                                                       1e30f,
                                                       -1e30f,
                                                       TLimits::max(),
                                                       TLimits::lowest(),
                                                       TLimits::infinity(),
                                                       -TLimits::infinity(),
                                                       TLimits::quiet_NaN(),
                                                       -TLimits::quiet_NaN()};
    const uint8 choice = byte();
    // Bytes from 20 up give -27 to 31.75 in steps of a quarter: byte 130 gives 0.5. The
    // subtraction is done in int, so it can go below zero.
    return choice < Extremes.size() ? Extremes[choice] : float(choice - 128) / 4;
}

std::string COperationReader::name()
{
    // One to six letters from a to d, so few that names often repeat within a run; a spent input
    // gives "a".
    std::string text(index(6) + 1, 'a');
    for (char &letter : text)
        letter = char('a' + index(4));
    return text;
}

void trapEngineAssertions()
{
    // Static because the log is handed its address and uses it after this call returns.
    static CAssertionTrap trap;
    // The initialiser runs once, so calling this function again does not add the trap twice.
    static const bool added = []
    {
        KVMISC::AssertLog->addDisplayer(&trap, true);
        return true;
    }();
    static_cast<void>(added);
}

CCallerMayErr::CCallerMayErr()
{
    ++CallersThatMayErr;
}

CCallerMayErr::~CCallerMayErr()
{
    --CallersThatMayErr;
}

void trace(const std::string &line)
{
    // Looked up once; setting the variable later in the process changes nothing.
    static const bool tracing = std::getenv("WYX_FUZZ_TRACE") != nullptr;
    if (tracing)
        std::fprintf(stderr, "%s\n", line.c_str());
}

void fail(const std::string &what)
{
    std::fprintf(stderr, "==FAULT== %s\n", what.c_str());
    std::fflush(stderr);
    // Not an exception, which refusing could take for a clean refusal if it were the engine's own;
    // libFuzzer catches the abort signal and saves the input.
    std::abort();
}

} // namespace KVFUZZ
