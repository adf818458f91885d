/*
 * Decides whether an output left by an earlier run can stay, from the file dates and, for a newer
 * output, from its DDS header. The same header reader tells which algorithm an existing file was
 * made with.
 */
#include "earlier_output.h"

#include "wyx/misc/bitmap/dds_header.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"

#include <iostream>
#include <optional>

using namespace KVMISC;

namespace
{

/// A file whose name differs in case is another picture's output: writing would not replace it.
bool outputExists(const std::string &path)
{
    const std::optional<std::string> found = CFile::findOnDisk(path);
    return found && CFile::getFilename(*found) == CFile::getFilename(CFile::getOutputPath(path)) &&
           CFile::fileOpensForRead(path);
}

std::optional<CDdsHeader> readDdsHeader(const std::string &path)
{
    // The header lies behind the magic number. The size is tested first, so a file too short to
    // hold both gives nothing instead of a failed read.
    constexpr uint32 magicBytes = sizeof CDdsHeader::Magic;
    CIFile file;
    if (!outputExists(path) || CFile::getFileSize(path) < magicBytes + CDdsHeader::StandardSize || !file.open(path) ||
        !file.seek(magicBytes, IStream::Begin))
        return std::nullopt;
    return file.read<CDdsHeader>();
}

} // namespace

const CAlgorithm *readDdsAlgorithm(const std::string &path)
{
    const std::optional<CDdsHeader> header = readDdsHeader(path);
    return header ? CAlgorithm::forFormat(header->getPixelFormat()) : nullptr;
}

bool isOutputUpToDate(const std::string &input, const std::string &output, const CAlgorithm *algorithm, bool mipMaps)
{
    if (!CFile::fileOpensForRead(input))
    {
        std::cerr << "Can't open file " << input << '\n';
        return false;
    }
    if (!outputExists(output))
        return false;

    const uint32 inputDate = CFile::getFileModificationDate(input);
    const uint32 outputDate = CFile::getFileModificationDate(output);
    // With an input of date 101 an output of 100 is stale, and one of 101 is current whatever it
    // holds. Only an output of 102 goes on to the header.
    if (inputDate >= outputDate)
        return inputDate == outputDate;

    const std::optional<CDdsHeader> header = readDdsHeader(output);
    // Comparing pointers is enough, since forFormat returns entries of the one table that the
    // options are also looked up in.
    if (!header || !algorithm || algorithm != CAlgorithm::forFormat(header->getPixelFormat()))
        return false;
    // The encoder sets the flag even for a single level, so the count has to be above 1 as well.
    return mipMaps == ((header->Flags & CDdsHeader::MipMapCountFlag) && header->MipMapCount > 1);
}
