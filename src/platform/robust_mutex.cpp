#include "wyx/platform/thread.h"

#include <cerrno>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVPLATFORM
{

/// Lives in mapped memory, which starts as zeros.
struct CRobustMutex::CState
{
    pthread_mutex_t Mutex;
    bool Initialised;

    /// Maps the state that a shared file holds, or with -1 a private one. Null on failure.
    static CState *map(int file)
    {
        const int flags = file < 0 ? MAP_PRIVATE | MAP_ANONYMOUS : MAP_SHARED;
        void *memory = mmap(nullptr, sizeof(CState), PROT_READ | PROT_WRITE, flags, file, 0);
        return memory == MAP_FAILED ? nullptr : static_cast<CState *>(memory);
    }

    bool initialiseOnce()
    {
        if (Initialised)
            return true;

        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        Initialised = pthread_mutex_init(&Mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
        return Initialised;
    }
};

namespace
{

// Two byte-range locks on the shared file, which the system drops when a process dies: the gate serialises opening
// and closing, and each user holds a share of the other so that the last one knows to remove the file.
constexpr off_t GateByte = 0;
constexpr off_t UsersByte = 1;

bool lockByte(int file, off_t byte, short type, int command = F_OFD_SETLKW)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;

    int result = 0;
    do
        result = fcntl(file, command, &range);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

std::string makeSharedName(const std::string &name)
{
    std::string sharedName = "/wyx-mutex-" + std::to_string(geteuid()) + '-';
    for (const char character : name)
    {
        if (character == '/')
            sharedName += "%2F";
        else if (character == '%')
            sharedName += "%25";
        else
            sharedName += character;
    }
    return sharedName;
}

/// Opens the user's own file of that name with its gate held, or gives -1.
int openBehindGate(const std::string &sharedName)
{
    for (;;)
    {
        const int file = shm_open(sharedName.c_str(), O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
        if (file < 0)
            return -1;

        struct stat status = {};
        const bool usable = fstat(file, &status) == 0 && status.st_uid == geteuid() &&
                            lockByte(file, GateByte, F_WRLCK) && fstat(file, &status) == 0;
        // Its last user may have removed the file while this one waited at the gate.
        if (usable && status.st_nlink > 0)
            return file;
        close(file);
        if (!usable)
            return -1;
    }
}

timespec makeDeadline(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::system_clock::now().time_since_epoch() + timeout;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(deadline);
    return {seconds.count(), std::chrono::nanoseconds(deadline - seconds).count()};
}

} // namespace

std::unique_ptr<CRobustMutex> CRobustMutex::create()
{
    std::unique_ptr<CRobustMutex> mutex(new CRobustMutex);
    mutex->_State = CState::map(-1);
    if (!mutex->_State || !mutex->_State->initialiseOnce())
        return nullptr;
    return mutex;
}

std::unique_ptr<CRobustMutex> CRobustMutex::open(const std::string &name)
{
    std::unique_ptr<CRobustMutex> mutex(new CRobustMutex);
    mutex->_SharedName = makeSharedName(name);
    const int file = mutex->_SharedFile = openBehindGate(mutex->_SharedName);
    if (file < 0 || ftruncate(file, sizeof(CState)) != 0 || !lockByte(file, UsersByte, F_RDLCK))
        return nullptr;

    mutex->_State = CState::map(file);
    if (!mutex->_State || !mutex->_State->initialiseOnce())
        return nullptr;
    lockByte(file, GateByte, F_UNLCK);
    return mutex;
}

CRobustMutex::~CRobustMutex()
{
    // The owning thread's list of robust locks runs through a held mutex, so its memory has to stay.
    if (_State && _NumHolds == 0)
        munmap(_State, sizeof(CState));
    if (_SharedFile < 0)
        return;

    if (lockByte(_SharedFile, GateByte, F_WRLCK) && lockByte(_SharedFile, UsersByte, F_WRLCK, F_OFD_SETLK))
        shm_unlink(_SharedName.c_str());
    // A mapping that stays would keep these locks alive beyond the close.
    lockByte(_SharedFile, UsersByte, F_UNLCK);
    lockByte(_SharedFile, GateByte, F_UNLCK);
    close(_SharedFile);
}

CRobustMutex::TLockResult CRobustMutex::lock(std::chrono::milliseconds timeout)
{
    const timespec deadline = makeDeadline(timeout);
    switch (pthread_mutex_timedlock(&_State->Mutex, &deadline))
    {
    case 0:
        ++_NumHolds;
        return TLockResult::Locked;
    case EOWNERDEAD:
        pthread_mutex_consistent(&_State->Mutex);
        _NumHolds = 1;
        return TLockResult::Abandoned;
    case ETIMEDOUT:
        return TLockResult::TimedOut;
    default:
        return TLockResult::Failed;
    }
}

int CRobustMutex::unlock()
{
    --_NumHolds;
    const int error = pthread_mutex_unlock(&_State->Mutex);
    if (error != 0)
        ++_NumHolds;
    return error;
}

} // namespace KVPLATFORM
