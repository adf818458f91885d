/*
 * Keeps two tables of named values, one of numbers and one of vectors, and the system's index from
 * external ids to bindables. Readers can look a value up by name or hold a pointer to its entry,
 * as user parameters and vector handles do, and then see later changes without another search.
 * This works because entries are added or overwritten but not erased here. The id index is a
 * multimap, so one id may name several bindables, told apart by their position.
 */
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <iterator>

namespace KV3D
{

// Global values

void CParticleSystem::setGlobalValue(const std::string &name, float value)
{
    kvassert(!name.empty());
    // Stored values stay between 0 and 1: 1.7 becomes 1 and -0.2 becomes 0. An empty name stores
    // nothing.
    if (!name.empty())
        // Written so that NaN gives 0 too.
        GlobalValues[name] = value > 0 ? std::min(value, 1.f) : 0;
}

// An unknown name reads as 0 and, unlike a lookup with brackets, does not create an entry.
float CParticleSystem::getGlobalValue(const std::string &name)
{
    const auto it = GlobalValues.find(name);
    return it != GlobalValues.end() ? it->second : 0.f;
}

// Makes the parameter point at the named entry, or unbinds it when the name is empty. A name not
// yet known is created at 0, while an existing one keeps its value.
void CParticleSystem::bindGlobalValueToUserParam(const std::string &globalValueName, uint32 userParamIndex)
{
    kvassert(userParamIndex < MaxPSUserParam);
    if (userParamIndex >= MaxPSUserParam)
        return;
    if (globalValueName.empty())
    {
        if (!_UserParamGlobalValues)
            return;
        (*_UserParamGlobalValues)[userParamIndex] = nullptr;
        // The table is freed with its last binding, so a null table means that no parameter is
        // bound.
        if (std::all_of(_UserParamGlobalValues->begin(), _UserParamGlobalValues->end(),
                        [](const auto *entry) { return entry == nullptr; }))
            _UserParamGlobalValues.reset();
        return;
    }
    // The new table starts with all its pointers null, which the tests for unbound parameters rely
    // on.
    if (!_UserParamGlobalValues)
        _UserParamGlobalValues = std::make_unique<TUserParamGlobalValues>();
    // Entries are never erased, so the pointer stays valid for the process's life.
    const auto entry = GlobalValues.try_emplace(globalValueName, 0.f).first;
    (*_UserParamGlobalValues)[userParamIndex] = &*entry;
}

// Empty both for an index out of range and for a parameter bound to nothing.
std::string CParticleSystem::getGlobalValueName(uint32 userParamIndex) const
{
    kvassert(userParamIndex < MaxPSUserParam);
    if (userParamIndex >= MaxPSUserParam || !_UserParamGlobalValues || !(*_UserParamGlobalValues)[userParamIndex])
        return {};
    return (*_UserParamGlobalValues)[userParamIndex]->first;
}

void CParticleSystem::setGlobalVectorValue(const std::string &name, const CVector &value)
{
    kvassert(!name.empty());
    // Vectors are stored as given, without the clamping that numbers get.
    if (!name.empty())
        GlobalVectorValues[name] = value;
}

CVector CParticleSystem::getGlobalVectorValue(const std::string &name)
{
    kvassert(!name.empty());
    const auto it = GlobalVectorValues.find(name);
    return it != GlobalVectorValues.end() ? it->second : CVector::Null;
}

// Creates the entry as a null vector if needed, then points the handle at its key and value, so a
// later `setGlobalVectorValue` on the same name shows through the handle.
CParticleSystem::CGlobalVectorValueHandle CParticleSystem::getGlobalVectorValueHandle(const std::string &name)
{
    kvassert(!name.empty());
    CGlobalVectorValueHandle handle;
    if (name.empty())
        return handle;
    const auto entry = GlobalVectorValues.try_emplace(name, CVector::Null).first;
    handle._Name = &entry->first;
    handle._Value = &entry->second;
    return handle;
}

const std::string &CParticleSystem::CGlobalVectorValueHandle::getName() const
{
    // Static because a reference to it is returned and must outlive the call.
    static const std::string none;
    kvassert(_Name);
    return _Name ? *_Name : none;
}

const CVector &CParticleSystem::CGlobalVectorValueHandle::get() const
{
    kvassert(_Value);
    return _Value ? *_Value : CVector::Null;
}

// External ids

void CParticleSystem::registerLocatedBindableExternID(uint32 id, CPSLocatedBindable *bindable)
{
    kvassert(bindable);
    kvassert(bindable && bindable->getOwner() && bindable->getOwner()->getOwner() == this);
    if (!bindable)
        return;
    // A multimap puts a new entry after those of the same id.
    _ExternIDMap.emplace(id, bindable);
}

// Must be called while the bindable still reports the id it was registered under, since that id
// selects the range searched. An id of 0 means not registered.
void CParticleSystem::unregisterLocatedBindableExternID(CPSLocatedBindable *bindable)
{
    kvassert(bindable);
    kvassert(bindable && bindable->getOwner() && bindable->getOwner()->getOwner() == this);
    if (!bindable || bindable->getExternID() == 0)
        return;
    const auto [first, last] = _ExternIDMap.equal_range(bindable->getExternID());
    // Others may share the id, so the entry is found by its pointer; erasing by key would drop
    // them all.
    const auto it = std::find_if(first, last, [bindable](const auto &entry) { return entry.second == bindable; });
    kvassert(it != last);
    if (it != last)
        _ExternIDMap.erase(it);
}

uint32 CParticleSystem::getNumBindablesByExternID(uint32 id) const
{
    return uint32(_ExternIDMap.count(id));
}

// `index` counts within one id, in order of registration; past the last one the result is null.
CPSLocatedBindable *CParticleSystem::getBindableByExternID(uint32 id, uint32 index) const
{
    const auto [first, last] = _ExternIDMap.equal_range(id);
    if (index >= uint32(std::distance(first, last)))
        return nullptr;
    return std::next(first, index)->second;
}

// Here `index` runs over the whole map in ascending order of id, with repeats: for entries 3, 3
// and 7, index 1 gives 3, index 2 gives 7 and index 3 gives 0.
uint32 CParticleSystem::getExternID(uint32 index) const
{
    if (index >= _ExternIDMap.size())
        return 0;
    return std::next(_ExternIDMap.begin(), index)->first;
}

// Lists one id for each registered bindable, so shared ids appear more than once.
void CParticleSystem::getExternIDs(std::vector<uint32> &dest) const
{
    dest.clear();
    for (const auto &entry : _ExternIDMap)
        dest.push_back(entry.first);
}

} // namespace KV3D
