#pragma once

#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/types.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

// Counts of live objects by class, for hunting leaks. All of this is used from one thread.
namespace KVMISC
{

/// One counted class, which keeps `InstanceCount` itself. The record is known to the managers while it lives.
class CInstanceCounterRecord
{
public:
    /// The name is borrowed.
    explicit CInstanceCounterRecord(const char *className);
    CInstanceCounterRecord(const CInstanceCounterRecord &) = delete;
    CInstanceCounterRecord &operator=(const CInstanceCounterRecord &) = delete;
    ~CInstanceCounterRecord();

    sint32 InstanceCount = 0;
    sint32 DeltaReference = 0; ///< The count at the last reset.
    const char *ClassName;
    bool Touched = false; ///< Only touched records are listed.
};

/// The records of the foundation and of all that links it.
class CModuleInstanceCounterManager
{
public:
    static CModuleInstanceCounterManager &getInstance();
    static void releaseInstance();

    /// Leaves the process's manager, as the context goes, but keeps the records for the next context to list.
    static void leaveManager();

    std::set<CInstanceCounterRecord *> Records;
};

/// The records of every module, summed by class name.
class CInstanceCounterManager
{
public:
    static CInstanceCounterManager &getInstance();

    void addModule(CModuleInstanceCounterManager &module) { _Modules.insert(&module); }
    void removeModule(CModuleInstanceCounterManager &module) { _Modules.erase(&module); }

    /// A heading, then one line for each class that was touched, in name order.
    std::string displayCounters() const;

    void resetDelta();
    sint32 getInstanceCount(std::string_view className) const;
    sint32 getInstanceDelta(std::string_view className) const;

private:
    friend class CSafeSingleton<CInstanceCounterManager>;
    struct CTotal;

    CInstanceCounterManager() = default;

    std::vector<CInstanceCounterRecord *> allRecords() const;
    CTotal totalOf(std::string_view className) const;

    std::set<CModuleInstanceCounterManager *> _Modules;
};

} // namespace KVMISC
