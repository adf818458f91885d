// Pictures: TGA, DDS, PNG and JPEG, told apart by their first bytes as every reader does; read whole, DDS files also
// without their largest levels as a texture of reduced quality reads them and their header alone as image_compressor
// reads its earlier output, and their size alone found as lumel_compactor finds it.
#include "input.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dds_header.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           KVMISC::CBitmap bitmap;
                           bitmap.load(stream);
                       });
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
        KVFUZZ::readStream(data, size,
                           [](KVMISC::IStream &stream)
                           {
                               KVMISC::CBitmap bitmap;
                               bitmap.load(stream, 2);
                           });
    if (size >= sizeof KVMISC::CDdsHeader::Magic + KVMISC::CDdsHeader::StandardSize &&
        std::memcmp(data, "DDS ", 4) == 0)
        KVFUZZ::readStream(data, size,
                           [](KVMISC::IStream &stream)
                           {
                               stream.seek(sizeof KVMISC::CDdsHeader::Magic, KVMISC::IStream::Begin);
                               const auto header = stream.read<KVMISC::CDdsHeader>();
                               static_cast<void>(header.getPixelFormat());
                           });
    KVFUZZ::readStream(data, size,
                       [](KVMISC::IStream &stream)
                       {
                           uint32 width = 0;
                           uint32 height = 0;
                           KVMISC::CBitmap::loadSize(stream, width, height);
                       });
    return 0;
}
