// Pictures: TGA, DDS, PNG and JPEG, told apart by their first bytes as every reader does.
#include "input.h"
#include "wyx/misc/bitmap/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try
    {
        KVMISC::CMemStream stream = KVFUZZ::streamOf(data, size);
        KVMISC::CBitmap bitmap;
        bitmap.load(stream);
    }
    catch (const KVMISC::Exception &)
    {
    }
    return 0;
}
