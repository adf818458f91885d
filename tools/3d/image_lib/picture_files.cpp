/*
 * Loads and saves pictures for the converters, turning exceptions into messages and a plain
 * failure value. The input file stays open after loading, so that a caller can read more from it.
 */
#include "picture_files.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"

#include <iostream>

using namespace KVMISC;

namespace
{

uint8 tryLoad(CIFile &file, CBitmap &picture)
{
    try
    {
        const uint8 depth = picture.load(file);
        // The depth returned is that of the file, not the 32 bits after the conversion;
        // image_compressor picks its default algorithm by it.
        return picture.getSize() > 0 && picture.convertToType(CBitmap::RGBA) ? depth : 0;
    }
    catch (const Exception &error)
    {
        std::cerr << error.what() << '\n';
        return 0;
    }
}

} // namespace

uint8 loadInputPicture(const std::string &path, CIFile &file, CBitmap &picture)
{
    if (!file.open(path))
    {
        std::cerr << "Can't open input file " << path << '\n';
        return 0;
    }

    const uint8 depth = tryLoad(file, picture);
    if (depth == 0)
        std::cerr << "Can't load file : " << path << '\n';
    // Callers change only the full-size level. Mip maps from a DDS input would otherwise reach the
    // output unchanged.
    picture.releaseMipMaps();
    return depth;
}

bool saveOutputPicture(const std::string &path, const std::function<bool(IStream &)> &write)
{
    COFile file;
    if (CFile::isDirectory(path) || !file.openTemporary(path))
    {
        std::cerr << "Can't open output file " << path << '\n';
        return false;
    }

    try
    {
        // A refusal is thrown to share the path of the other errors, which skips close(), so the
        // unfinished temporary file does not take the place of an earlier output.
        if (!write(file))
            throw EStream(file, "the picture does not fit the format");
        file.close();
        return true;
    }
    catch (const Exception &error)
    {
        std::cerr << error.what() << '\n';
        return false;
    }
}
