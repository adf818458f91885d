#pragma once

#include "wyx/misc/stream/stream.h"

#include <csetjmp>
#include <exception>

namespace KVMISC
{

/// What the callbacks of libpng and libjpeg share with the code that calls those libraries. Their errors come back by
/// a jump, and no exception may pass through their frames, so that of the stream waits here.
struct CLibraryCall
{
    explicit CLibraryCall(IStream &stream) : Stream(stream) {}

    /// False when `work` was left by `abandon`; rethrows if the stream was the cause. The jump runs no destructor, so
    /// `work` must own nothing while it is inside the library.
    template <class TWork>
    bool run(const TWork &work)
    {
        if (setjmp(_Return) != 0)
        {
            if (_StreamError)
                std::rethrow_exception(_StreamError);
            return false;
        }
        work();
        return true;
    }

    [[noreturn]] void abandon() { std::longjmp(_Return, 1); }

    /// Reads or writes, and abandons the call when the stream throws.
    void transfer(uint8 *bytes, size_t count)
    {
        try
        {
            Stream.serialArray(bytes, count);
            return;
        }
        catch (...)
        {
            _StreamError = std::current_exception();
        }
        abandon();
    }

    IStream &Stream;

private:
    std::jmp_buf _Return{};
    std::exception_ptr _StreamError;
};

} // namespace KVMISC
