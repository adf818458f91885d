/*
 * Reads and writes files in one call, either through a callback that gets the open stream or as
 * complete text, lines or bytes. Failing to open throws EFileNotOpened, and stream errors raised
 * by the callbacks pass through runNamingFailures so that they carry the file's name. Writing goes
 * to a temporary opened for the target path, which writeFile closes explicitly only after the
 * callback has succeeded.
 */
#include "wyx/misc/file/whole_file.h"

#include "resolver.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace KVMISC
{

namespace
{

/// Runs `work`, and adds the name of `stream` to a stream error that lacks it.
void runNamingFailures(const IStream &stream, const std::function<void()> &work)
{
    try
    {
        work();
    }
    catch (const EStream &error)
    {
        // A bare rethrow keeps the error's own type; only a message without the name is replaced
        // by a plain EStream.
        if (std::string_view(error.what()).find(stream.getName()) != std::string_view::npos)
            throw;
        throw EStream(stream, error.what());
    }
}

bool isEmptyFile(const std::string &path)
{
    // A missing file does not count as empty, so readWholeFile goes on to open it and the failure
    // is reported there.
    const auto entry = resolve(path);
    return entry && entry->isRegular() && entry->Status.Size == 0;
}

void openTemporary(COFile &file, const std::string &path)
{
    if (file.openTemporary(path))
        return;
    // Saved at once, because logging may change errno.
    const int error = errno;
    kvwarning("Failed to open file '%s', error %u : %s", path.c_str(), static_cast<unsigned>(error),
              std::strerror(error));
    throw EFileNotOpened(path, error);
}

} // namespace

void readFile(const std::string &path, const std::function<void(CIFile &)> &read)
{
    CIFile file;
    if (!file.open(path))
        throw EFileNotOpened(path);
    runNamingFailures(file, [&] { read(file); });
}

void writeFile(const std::string &path, const std::function<void(COFile &)> &write)
{
    COFile file;
    openTemporary(file, path);
    runNamingFailures(file, [&] { write(file); });
    file.close();
}

// The file stays open on return, and closing it is up to the caller.
void writeAside(COFile &file, const std::string &path, std::span<const uint8> content)
{
    openTemporary(file, path);
    runNamingFailures(file,
                      [&]
                      {
                          writeText(file, {reinterpret_cast<const char *>(content.data()), content.size()});
                          // A full disk is found now, before any file of the set has taken its place.
                          file.flush();
                      });
}

std::string readWholeFile(const std::string &path)
{
    std::string content;
    if (isEmptyFile(path))
        return content;

    readFile(path,
             [&](CIFile &file)
             {
                 content.resize(file.getFileSize());
                 file.serialArray(content.data(), content.size());
             });
    return content;
}

std::vector<std::string> readLines(const std::string &path)
{
    return splitLines(readWholeFile(path));
}

std::vector<std::string> splitLines(std::string_view content)
{
    std::vector<std::string> lines;
    for (std::string_view rest = content; !rest.empty();)
    {
        std::string_view line = rest.substr(0, rest.find('\n'));
        // The last line may lack its newline: for "b" the line would take 1 + 1 = 2 characters,
        // but just 1 is left. A final newline adds no empty line, while two in a row give one
        // between them.
        rest.remove_prefix(std::min(line.size() + 1, rest.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

void writeText(IStream &stream, std::string_view text)
{
    // serialArray takes a mutable pointer because it also serves reading, as in readWholeFile. The
    // stream therefore has to be an output one, or the text would be overwritten.
    stream.serialArray(const_cast<char *>(text.data()), text.size());
}

void writeWholeFile(const std::string &path, std::string_view content)
{
    writeFile(path, [&](COFile &file) { writeText(file, content); });
}

void writeWholeFile(const std::string &path, std::span<const uint8> content)
{
    writeWholeFile(path, std::string_view(reinterpret_cast<const char *>(content.data()), content.size()));
}

} // namespace KVMISC
