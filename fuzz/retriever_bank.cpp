// Retriever banks, read whole and needing every retriever, as the lighters read them.
#include "wyx/vesk/retriever_bank.h"
#include "input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try
    {
        KVMISC::CMemStream stream = KVFUZZ::streamOf(data, size);
        KVVESK::CRetrieverBank bank;
        bank.setFilePrefix("fuzz");
        bank.setAllRequired(true);
        stream.serial(bank);
    }
    catch (const KVMISC::Exception &)
    {
    }
    return 0;
}
