#pragma once

#include "wyx/misc/file/task_manager.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/vesk/global_retriever.h"

#include <atomic>
#include <string>

namespace KVVESK
{

/// Reads the bytes of one retriever's file on the loader thread. Once it is queued, nothing but `Done` may be touched
/// until that is set.
class CGlobalRetriever::CLrLoader : public KVMISC::IRunnablePos
{
public:
    explicit CLrLoader(const CVector &position) { Position = position; }
    CLrLoader(const CLrLoader &other);

    std::atomic<bool> Done = true;
    bool Succeeded = false;
    uint32 RetrieverId = 0;
    /// Looked up in the search paths.
    std::string Path;
    KVMISC::CMemStream Data;

    void run() override;
    std::string getName() const override { return "LoadLR(" + Path + ")"; }

private:
    bool readBytes();
};

} // namespace KVVESK
