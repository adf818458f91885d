/*
 * Hands the file manager a local flag and yields the thread until that flag turns true.
 */
#include "support/async_files.h"

#include "wyx/misc/file/async_file_manager.h"

#include <atomic>
#include <thread>

namespace KVTEST
{

void waitForAsyncFiles()
{
    std::atomic<bool> done;
    KVMISC::CAsyncFileManager::getInstance().signal(&done);
    while (!done)
        std::this_thread::yield();
}

} // namespace KVTEST
