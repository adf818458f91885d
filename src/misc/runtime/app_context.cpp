/*
 * Keeps the current context and the singletons registered in it by name. A context is made on
 * first demand unless one has already announced itself through `contextReady`. Singleton slots
 * look in their own cache, then in the context's registry, and create an instance only if both are
 * empty. Changes to this state are made under one start-up mutex.
 */
#include "wyx/misc/runtime/app_context.h"

#include "wyx/misc/command/command.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/instance_counter.h"
#include "wyx/misc/runtime/start_up_mutex.h"

#include <map>

namespace KVMISC
{

// The mutex must be recursive: `getInstance` holds it while the constructor of a new context locks
// it again in `contextReady`, and `findOrCreate` holds it across calls to the context.
std::recursive_mutex &getStartUpMutex()
{
    // Never destroyed, like all that the destructor of a global object may need in order to log.
    static auto &mutex = *new std::recursive_mutex;
    return mutex;
}

std::atomic<IWyxContext *> *IWyxContext::_getInstance()
{
    static constinit std::atomic<IWyxContext *> current = nullptr;
    return &current;
}

IWyxContext &IWyxContext::getInstance()
{
    // The usual case takes no lock. The pointer is read again under the lock because another
    // thread may have set it in between.
    if (IWyxContext *current = *_getInstance())
        return *current;

    const std::lock_guard lock(getStartUpMutex());
    IWyxContext *current = *_getInstance();
    // The new object needs no assignment here, since its constructor makes it current through
    // `contextReady`.
    return current ? *current : *new CApplicationContext;
}

bool IWyxContext::isContextInitialised()
{
    return *_getInstance() != nullptr;
}

void IWyxContext::contextReady()
{
    const std::lock_guard lock(getStartUpMutex());
    // The pointer is set before the registrations below, so that a call to `getInstance` from
    // within them finds this context and does not make another.
    kvassertAs(!isContextInitialised(), "*(_getInstance()) == NULL");
    *_getInstance() = this;

    CInstanceCounterManager::getInstance().addModule(CModuleInstanceCounterManager::getInstance());
    ICommand::registerAll();
}

IWyxContext::~IWyxContext()
{
    const std::lock_guard lock(getStartUpMutex());
    // Only the current context takes down the shared registrations; destroying another one leaves
    // them alone.
    if (*_getInstance() != this)
        return;

    ICommand::unregisterAll();
    // The records are static objects, which register once: a later context must still find them.
    CModuleInstanceCounterManager::leaveManager();
    *_getInstance() = nullptr;
}

class CApplicationContext::CSingletonRegistry : public std::map<std::string, void *>
{
};

CApplicationContext::CApplicationContext() : _SingletonRegistry(std::make_unique<CSingletonRegistry>())
{
    contextReady();
}

// Defined here, where `CSingletonRegistry` is complete, as the `unique_ptr` needs in order to
// delete it.
CApplicationContext::~CApplicationContext() = default;

void *CApplicationContext::getSingletonPointer(const std::string &singletonName)
{
    const std::lock_guard lock(getStartUpMutex());
    const auto found = _SingletonRegistry->find(singletonName);
    return found != _SingletonRegistry->end() ? found->second : nullptr;
}

void CApplicationContext::setSingletonPointer(const std::string &singletonName, void *ptr)
{
    const std::lock_guard lock(getStartUpMutex());
    // A name already present gets the new pointer, and `second` is then false.
    const bool isNew = _SingletonRegistry->insert_or_assign(singletonName, ptr).second;
    kvassertAs(isNew, "_SingletonRegistry.find(singletonName) == _SingletonRegistry.end()");
}

void CApplicationContext::releaseSingletonPointer(const std::string &singletonName, void *ptr)
{
    const std::lock_guard lock(getStartUpMutex());
    // `extract` removes the entry whatever its pointer is, and gives an empty handle for an
    // unknown name.
    const auto entry = _SingletonRegistry->extract(singletonName);
    kvassertAs(!entry.empty(), "_SingletonRegistry.find(singletonName) != _SingletonRegistry.end()");
    kvassertAs(entry.empty() || entry.mapped() == ptr, "_SingletonRegistry.find(singletonName)->second == ptr");
}

void *CSingletonSlot::findOrCreate(void *(*create)())
{
    const std::lock_guard lock(getStartUpMutex());
    if (_Context == TContext::Required)
        kvassertMessage(KVMISC::IWyxContext::isContextInitialised(),
                        "You are trying to access a safe singleton without having initialized a Wyx context. The "
                        "simplest correction is to add 'KVMISC::CApplicationContext myApplicationContext;' at the very "
                        "beginning of your application.");

    // Making the context may itself make this singleton, and so may a thread that held the lock first.
    IWyxContext &context = IWyxContext::getInstance();
    if (void *instance = cached())
        return instance;

    // The registry is searched by name, so slots with the same name in one context share an
    // instance.
    void *instance = context.getSingletonPointer(_Name);
    if (!instance)
    {
        instance = create();
        context.setSingletonPointer(_Name, instance);
    }
    // Release order makes the finished object visible to a thread that acquires the pointer from
    // the cache.
    _Cached.store(instance, std::memory_order_release);
    return instance;
}

// Empties the slot and hands the instance back without deleting it. Checking for a context first
// matters, since `getInstance` would otherwise create one just to search it.
void *CSingletonSlot::unregister()
{
    const std::lock_guard lock(getStartUpMutex());
    void *instance = _Cached.exchange(nullptr);

    // The instance may have outlived the context that it was registered in.
    if (instance && IWyxContext::isContextInitialised() && IWyxContext::getInstance().getSingletonPointer(_Name))
        IWyxContext::getInstance().releaseSingletonPointer(_Name, instance);
    return instance;
}

} // namespace KVMISC
