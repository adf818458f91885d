#pragma once

#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/stream/mem_stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace KVFUZZ
{

/// The bytes of one run, as a stream that knows its size, as a file's does.
inline KVMISC::CMemStream streamOf(const uint8_t *data, size_t size)
{
    return KVMISC::CMemStream{std::span<const uint8>(data, size)};
}

/// Runs `read`. The engine's exception is a clean refusal, and gives false.
template <class F>
bool refusing(F &&read)
{
    try
    {
        read();
        return true;
    }
    catch (const KVMISC::Exception &)
    {
        return false;
    }
}

/// Hands the bytes to `read` as a stream. The engine's exception is a clean refusal, and gives false.
template <class F>
bool readStream(const uint8_t *data, size_t size, F &&read)
{
    return refusing(
        [&]
        {
            KVMISC::CMemStream stream = streamOf(data, size);
            read(stream);
        });
}

/// Reads one record of type T as a program reads it from its file.
template <class T>
void readOne(const uint8_t *data, size_t size)
{
    readStream(data, size,
               [](KVMISC::IStream &stream)
               {
                   T record{};
                   stream.serial(record);
               });
}

/// Ends a run that opened files or filled the process's registries: each run must leave the process as it found it,
/// so that what it allocates and does not free is a leak that libFuzzer's check after every run reports. The file
/// layer keeps the names of the last files opened, for the report of a failed assertion.
void forgetOpenedFiles();

/// A folder of this process's own, made at the first call, for the files of readers that take a path. Ends in '/'.
const std::string &inputFolder();

/// Writes the bytes to `fileName` in the input folder, and returns its path.
std::string writeNamedInputFile(const uint8_t *data, size_t size, const std::string &fileName);

/// Writes the bytes to a file of the input folder with that extension, and returns its path.
std::string writeInputFile(const uint8_t *data, size_t size, const std::string &extension);

/// A file of the sample world's sources, such as "settings/scene_planner_classes.xml".
std::string samplePath(const std::string &relativePath);

} // namespace KVFUZZ
