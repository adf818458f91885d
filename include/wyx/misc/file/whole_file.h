#pragma once

#include "wyx/misc/file/file.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reading and writing a file in one call. Every failure is an EStream whose message names the file.
//
// The readers take a path or a member's location, as CIFile does; they do not consult the search paths. The writers go
// through a temporary file, so a failure of any kind leaves the earlier file as it was.
namespace KVMISC
{

/// Opens `path` and hands the stream to `read`. An empty file is a failure.
void readFile(const std::string &path, const std::function<void(CIFile &)> &read);

/// Hands a new stream to `write`, and puts the result in the place of `path` when that returns.
void writeFile(const std::string &path, const std::function<void(COFile &)> &write);

/// Fills `record` through its `serial`.
template <class T>
void readRecord(const std::string &path, T &record)
{
    readFile(path, [&](IStream &stream) { stream.serial(record); });
}

/// Stores `record` through its `serial`, which must not change it while writing.
template <class T>
void writeRecord(const std::string &path, const T &record)
{
    writeFile(path, [&](IStream &stream) { stream.serial(const_cast<T &>(record)); });
}

/// The bytes as they are. An empty file is no failure.
std::string readWholeFile(const std::string &path);

/// The lines of a text file without their LF or CR LF. A final line end starts no further line.
std::vector<std::string> readLines(const std::string &path);
std::vector<std::string> splitLines(std::string_view content);

/// The characters alone, with no length in front.
void writeText(IStream &stream, std::string_view text);

void writeWholeFile(const std::string &path, std::string_view content);
void writeWholeFile(const std::string &path, std::span<const uint8> content);

/// Writes `content` through `file` to a temporary beside `path`, which `file.close()` then puts in the place of `path`.
/// For files that change together: write every one aside before closing any, and a failure leaves all as they were.
void writeAside(COFile &file, const std::string &path, std::span<const uint8> content);

} // namespace KVMISC
