#include "wyx/misc/file/async_file_manager.h"

#include "resolver.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"

#include <new>

namespace KVMISC
{

namespace
{

constinit CSafeSingleton<CAsyncFileManager> Instance("CAsyncFileManager");

uint8 *load(const std::string &fileName)
{
    const KVPLATFORM::CFileHandle file = openResolved(fileName);
    if (!file.isOpen())
    {
        kvwarning("AFM: Couldn't load '%s'", fileName.c_str());
        return CAsyncFileManager::loadFailed();
    }

    // The caller polls for an answer, so even a lack of memory must give one.
    const uint64 size = CFile::getFileSize(file);
    std::unique_ptr<uint8[]> bytes(new (std::nothrow) uint8[size]);
    if (!bytes || !file.readAt(0, bytes.get(), size))
    {
        kvwarning("AFM: Couldn't read '%s'", fileName.c_str());
        return CAsyncFileManager::loadFailed();
    }
    return bytes.release();
}

} // namespace

class CAsyncFileManager::CFileLoad : public IRunnable
{
public:
    CFileLoad(std::string fileName, TDestination *destination)
        : _FileName(std::move(fileName)), _Destination(destination)
    {
    }

    void run() override
    {
        const std::unique_ptr<IRunnable> self(this);
        *_Destination = load(_FileName);
    }

    std::string getName() const override { return "FileLoad (" + _FileName + ")"; }

private:
    std::string _FileName;
    TDestination *_Destination;
};

class CAsyncFileManager::CMultipleFileLoad : public IRunnable
{
public:
    CMultipleFileLoad(std::vector<std::string> fileNames, std::vector<TDestination *> destinations)
        : _FileNames(std::move(fileNames)), _Destinations(std::move(destinations))
    {
    }

    void run() override
    {
        const std::unique_ptr<IRunnable> self(this);
        for (std::size_t index = 0; index < _FileNames.size(); ++index)
            *_Destinations[index] = load(_FileNames[index]);
    }

    std::string getName() const override
    {
        std::string names;
        for (std::size_t index = 0; index < _FileNames.size(); ++index)
            names += (index == 0 ? "" : ", ") + _FileNames[index];
        return "MultipleFileLoad (" + names + ")";
    }

private:
    std::vector<std::string> _FileNames;
    std::vector<TDestination *> _Destinations;
};

class CAsyncFileManager::CSignal : public IRunnable
{
public:
    explicit CSignal(std::atomic<bool> *flag) : Flag(flag) {}

    void run() override
    {
        const std::unique_ptr<IRunnable> self(this);
        *Flag = true;
    }

    std::string getName() const override { return "Signal"; }

    std::atomic<bool> *const Flag;
};

CAsyncFileManager &CAsyncFileManager::getInstance()
{
    return Instance.get();
}

void CAsyncFileManager::terminate()
{
    // The manager would be gone under the task, whose worker goes on with it.
    if (const CAsyncFileManager *manager = Instance.find(); manager && manager->isCalledByTask())
    {
        kvwarning("A task cannot end the file manager that runs it");
        return;
    }
    Instance.release();
}

void CAsyncFileManager::addLoadTask(IRunnable *task)
{
    addTask(task);
}

bool CAsyncFileManager::cancelLoadTask(const ICancelCallback &callback)
{
    const std::unique_ptr<IRunnable> cancelled(
        takeWaitingTask([&](const IRunnable *task) { return callback.callback(task); }));
    if (!cancelled)
        waitForCurrentTask();
    return cancelled != nullptr;
}

void CAsyncFileManager::loadFile(const std::string &fileName, TDestination *destination)
{
    addTask(new CFileLoad(fileName, destination));
}

void CAsyncFileManager::loadFiles(const std::vector<std::string> &fileNames,
                                  const std::vector<TDestination *> &destinations)
{
    kvassert(fileNames.size() == destinations.size());
    if (fileNames.size() == destinations.size())
        addTask(new CMultipleFileLoad(fileNames, destinations));
}

void CAsyncFileManager::signal(std::atomic<bool> *flag)
{
    *flag = false;
    addTask(new CSignal(flag));
}

void CAsyncFileManager::cancelSignal(std::atomic<bool> *flag)
{
    const std::unique_ptr<IRunnable> cancelled(takeWaitingTask(
        [flag](const IRunnable *task)
        {
            const auto *waiting = dynamic_cast<const CSignal *>(task);
            return waiting && waiting->Flag == flag;
        }));
    // A signal that is no longer waiting and has not set its flag may be running: the caller may release the flag as
    // soon as this returns.
    if (!cancelled && !*flag)
        waitForCurrentTask();
}

} // namespace KVMISC
