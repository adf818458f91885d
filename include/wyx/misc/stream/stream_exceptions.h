#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/types.h"

#include <string>

namespace KVMISC
{

class IStream;

/// The base of stream errors. Built from a stream, its message is "In Stream: NAME: TEXT".
class EStream : public Exception
{
public:
    EStream();
    explicit EStream(const std::string &text);
    explicit EStream(const IStream &stream);
    EStream(const IStream &stream, const std::string &text);

    /// Empty when the exception was not built from a stream.
    std::string FailedStreamName;

protected:
    /// As from a stream of that name, except that an empty name leaves `text` bare.
    EStream(const std::string &streamName, const std::string &text);
};

/// The data did not pass a check. See IStream::throwInvalidData.
class EInvalidDataStream : public EStream
{
public:
    EInvalidDataStream();
    explicit EInvalidDataStream(const IStream &stream);
    EInvalidDataStream(const IStream &stream, const std::string &reason);

    /// `format` holds one %u.
    EInvalidDataStream(const char *format, uint32 value);
};

/// The stream holds fewer bytes than were asked for.
class EStreamOverflow : public EStream
{
public:
    EStreamOverflow();

    /// `format` holds one %u.
    EStreamOverflow(const char *format, uint32 value, const std::string &streamName = {});
};

class EOlderStream : public EStream
{
public:
    EOlderStream();
    explicit EOlderStream(const IStream &stream);
};

class ENewerStream : public EStream
{
public:
    explicit ENewerStream(const IStream &stream);
};

class ESeekNotSupported : public EStream
{
public:
    explicit ESeekNotSupported(const IStream &stream);
};

/// An XML document is ill-formed, or is not laid out as its reader expects.
class EXmlParsingError : public EStream
{
public:
    explicit EXmlParsingError(const std::string &text, const std::string &streamName = {}) : EStream(streamName, text)
    {
    }
};

} // namespace KVMISC
