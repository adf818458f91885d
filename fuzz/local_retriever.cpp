// Local retrievers.
#include "wyx/vesk/local_retriever.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A refused input ends like one that was read, returning 0.
    KVFUZZ::readOne<KVVESK::CLocalRetriever>(data, size);
    return 0;
}
