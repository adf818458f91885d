#pragma once

#include "wyx/misc/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace KVFUZZ
{

/// An input read as a row of operations: a byte chooses each one, and its arguments follow, read as it asks for them.
/// Past the end every read gives the first entry of its table, so that a short input still makes whole operations.
class COperationReader
{
public:
    COperationReader(const uint8_t *data, size_t size) : _Data(data), _Size(size) {}

    bool done() const { return _Position >= _Size; }
    uint8 byte() { return done() ? 0 : _Data[_Position++]; }
    bool flag() { return (byte() & 1) != 0; }
    /// Below `count`, which is not 0.
    uint32 index(uint32 count) { return byte() % count; }
    /// A count from a table of extremes (0, 1, a few, the limits of 8, 16 and 32 bits), else a small one.
    uint32 count();
    /// A float from a table of extremes (0, -0, 1, -1, the smallest and largest, denormals, infinities, NaN), else a
    /// small one in quarters.
    float value();
    /// A short name of lower-case letters.
    std::string name();

private:
    const uint8_t *_Data;
    size_t _Size;
    size_t _Position = 0;
};

/// From here on a failed engine assertion ends the run as a fault, unless a CCallerMayErr is alive: a stateful target
/// holds the engine's own checks as its invariants.
void trapEngineAssertions();

/// While it lives, a failed assertion is the engine refusing what the target asked of it, as a caller may ask wrongly:
/// it wraps only a call whose header names the arguments that it refuses.
class CCallerMayErr
{
public:
    CCallerMayErr();
    CCallerMayErr(const CCallerMayErr &) = delete;
    CCallerMayErr &operator=(const CCallerMayErr &) = delete;
    ~CCallerMayErr();
};

/// A line on the standard error when WYX_FUZZ_TRACE is set, to follow how a finding gets where it fails.
void trace(const std::string &line);

/// Ends the run as a fault, naming what does not hold.
[[noreturn]] void fail(const std::string &what);

/// Runs on `session` the operations that `input` chooses from `TOperation`'s table, which ends with `Count`, until the
/// input is spent or 64 have run.
template <class TOperation, class TSession>
void runOperations(COperationReader &input, TSession &session)
{
    for (uint32 operations = 0; !input.done() && operations < 64; ++operations)
    {
        const auto operation = TOperation(input.index(uint32(TOperation::Count)));
        trace("operation " + std::to_string(int(operation)));
        session.run(operation);
    }
}

} // namespace KVFUZZ
