/*
 * Composes the messages of the stream exceptions. The derived classes only choose a text and pass
 * it on to EStream, which puts the stream's name before it and keeps that name in FailedStreamName
 * for handlers.
 */
#include "wyx/misc/stream/stream_exceptions.h"

#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"

namespace KVMISC
{
namespace
{

constexpr const char *GeneralError = "Stream Error";
constexpr const char *InvalidData = "Invalid data format";
constexpr const char *OlderVersion = "The version in stream is older than the class";

// A stream named data gives "In Stream: data: " followed by the text.
std::string inStream(const std::string &streamName, const std::string &text)
{
    return "In Stream: " + streamName + ": " + text;
}

} // namespace

EStream::EStream() : EStream(std::string(GeneralError)) {}

EStream::EStream(const std::string &text) : Exception(text) {}

EStream::EStream(const IStream &stream) : EStream(stream, GeneralError) {}

// The name is fetched while the stream still exists; the stream itself is not kept, so the
// exception may outlive it.
EStream::EStream(const IStream &stream, const std::string &text)
    : Exception(inStream(stream.getName(), text)), FailedStreamName(stream.getName())
{
}

// With an empty name the text stands alone, without the prefix.
EStream::EStream(const std::string &streamName, const std::string &text)
    : Exception(streamName.empty() ? text : inStream(streamName, text)), FailedStreamName(streamName)
{
}

EInvalidDataStream::EInvalidDataStream() : EStream(std::string(InvalidData)) {}

EInvalidDataStream::EInvalidDataStream(const IStream &stream) : EStream(stream, InvalidData) {}

EInvalidDataStream::EInvalidDataStream(const IStream &stream, const std::string &reason)
    : EStream(stream, std::string(InvalidData) + ": " + reason)
{
}

// The format must have exactly one placeholder, for an unsigned 32-bit number, because it is
// filled in at run time with value.
EInvalidDataStream::EInvalidDataStream(const char *format, uint32 value) : EStream(toString(format, value)) {}

EStreamOverflow::EStreamOverflow() : EStream(std::string("Stream Overflow Error")) {}

// Formats the number first, then leaves the prefix to the constructor that takes a name, so an
// unnamed stream gets the bare text.
EStreamOverflow::EStreamOverflow(const char *format, uint32 value, const std::string &streamName)
    : EStream(streamName, toString(format, value))
{
}

EOlderStream::EOlderStream() : EStream(std::string(OlderVersion)) {}

EOlderStream::EOlderStream(const IStream &stream) : EStream(stream, OlderVersion) {}

ENewerStream::ENewerStream(const IStream &stream) : EStream(stream, "The version in stream is newer than the class") {}

// Thrown by the default seek and getPosition of IStream.
ESeekNotSupported::ESeekNotSupported(const IStream &stream) : EStream(stream, "Seek fonctionnality is not supported") {}

} // namespace KVMISC
