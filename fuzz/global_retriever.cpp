// Global retrievers.
#include "wyx/vesk/global_retriever.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::readOne<KVVESK::CGlobalRetriever>(data, size);
    return 0;
}
