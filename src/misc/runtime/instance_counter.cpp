/*
 * Counts instances per class across modules. Each record registers itself with the manager of its
 * module, and that manager is added to the shared CInstanceCounterManager, which walks all modules
 * to answer queries. A module manager is created on first request and deleted when its last record
 * goes.
 */
#include "wyx/misc/runtime/instance_counter.h"

#include "wyx/misc/text/string_utils.h"

#include <map>
#include <utility>

namespace KVMISC
{

namespace
{

constinit CSafeSingleton<CInstanceCounterManager> Manager("CInstanceCounterManager",
                                                          CSingletonSlot::TContext::OnDemand);
constinit CModuleInstanceCounterManager *ModuleManager = nullptr;

} // namespace

CInstanceCounterRecord::CInstanceCounterRecord(const char *className) : ClassName(className)
{
    CModuleInstanceCounterManager::getInstance().Records.insert(this);
}

CInstanceCounterRecord::~CInstanceCounterRecord()
{
    // The null test lets records be destroyed after the manager is gone. The erase must succeed
    // before emptiness is looked at, so a record that isn't in the set can't trigger the release.
    if (ModuleManager && ModuleManager->Records.erase(this) > 0 && ModuleManager->Records.empty())
        CModuleInstanceCounterManager::releaseInstance();
}

CModuleInstanceCounterManager &CModuleInstanceCounterManager::getInstance()
{
    if (!ModuleManager)
    {
        ModuleManager = new CModuleInstanceCounterManager;
        // Otherwise the context adds it when it gets ready.
        if (IWyxContext::isContextInitialised())
            Manager.get().addModule(*ModuleManager);
    }
    return *ModuleManager;
}

void CModuleInstanceCounterManager::releaseInstance()
{
    // Leaves the shared manager before the deletion, which would otherwise keep a dangling pointer
    // in its list of modules.
    leaveManager();
    delete std::exchange(ModuleManager, nullptr);
}

void CModuleInstanceCounterManager::leaveManager()
{
    if (ModuleManager && Manager.find())
        Manager.find()->removeModule(*ModuleManager);
}

struct CInstanceCounterManager::CTotal
{
    sint32 Count = 0;
    sint32 Delta = 0;

    void add(const CInstanceCounterRecord &record)
    {
        Count += record.InstanceCount;
        // Change since the last resetDelta: a count of 12 with a reference of 10 adds 2, and a
        // count of 7 adds -3.
        Delta += record.InstanceCount - record.DeltaReference;
    }
};

CInstanceCounterManager &CInstanceCounterManager::getInstance()
{
    return Manager.get();
}

std::vector<CInstanceCounterRecord *> CInstanceCounterManager::allRecords() const
{
    std::vector<CInstanceCounterRecord *> records;
    // Modules each have their own record for a class, so the same class name may turn up several
    // times in the result.
    for (const CModuleInstanceCounterManager *module : _Modules)
        records.insert(records.end(), module->Records.begin(), module->Records.end());
    return records;
}

std::string CInstanceCounterManager::displayCounters() const
{
    // Merges records of the same class name from different modules, and lists the classes in
    // alphabetical order. Records that were never marked Touched are left out.
    std::map<std::string, CTotal> totals;
    for (const CInstanceCounterRecord *record : allRecords())
        if (record->Touched)
            totals[record->ClassName].add(*record);

    std::string listing = formatText("Listing %u Instance counters :\n", static_cast<uint32>(totals.size()));
    for (const auto &[name, total] : totals)
        listing +=
            formatText("  Class '%-20s', \t%10d instances, \t%10d delta\n", name.c_str(), total.Count, total.Delta);
    return listing;
}

void CInstanceCounterManager::resetDelta()
{
    // Moves the references and leaves the counts alone, so deltas start again from 0.
    for (CInstanceCounterRecord *record : allRecords())
        record->DeltaReference = record->InstanceCount;
}

// Sums over all modules and, unlike the listing, doesn't look at Touched. An unknown class name
// gives zeros.
CInstanceCounterManager::CTotal CInstanceCounterManager::totalOf(std::string_view className) const
{
    CTotal total;
    for (const CInstanceCounterRecord *record : allRecords())
        if (record->ClassName == className)
            total.add(*record);
    return total;
}

sint32 CInstanceCounterManager::getInstanceCount(std::string_view className) const
{
    return totalOf(className).Count;
}

sint32 CInstanceCounterManager::getInstanceDelta(std::string_view className) const
{
    return totalOf(className).Delta;
}

} // namespace KVMISC
