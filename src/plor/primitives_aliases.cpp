// The alias table of a primitive file. Only assignAlias and dropAlias change it, and they keep each entry in step with
// its holder, so that neither can outlive the other.

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/plor/plor_config.h"
#include "wyx/plor/prim_alias.h"
#include "wyx/plor/primitives.h"

#include <utility>

namespace KVPLOR
{

void CPrimitives::assignAlias(CPrimAlias &primitive, uint32 alias)
{
    dropAlias(primitive);
    _AliasInUse[alias] = &primitive;
    primitive._Alias = alias;
    primitive._Container = this;
}

void CPrimitives::dropAlias(CPrimAlias &primitive)
{
    if (CPrimitives *file = std::exchange(primitive._Container, nullptr))
        file->_AliasInUse.erase(primitive._Alias);
}

void CPrimitives::dropAllAliases()
{
    while (!_AliasInUse.empty())
        dropAlias(*_AliasInUse.begin()->second);
}

CPrimAlias *CPrimitives::getHolder(uint32 alias) const
{
    const auto entry = _AliasInUse.find(alias);
    return entry == _AliasInUse.end() ? nullptr : entry->second;
}

const CPlorConfig &CPrimitives::requireConfig() const
{
    kvassertAs(_PlorConfig, "_PlorConfig != NULL");
    if (!_PlorConfig)
        throw KVMISC::Exception("KVPLOR::CPrimitives : aliases need a configuration");
    return *_PlorConfig;
}

void CPrimitives::checkDynamicAlias(uint32 alias) const
{
    requireConfig();
    kvassert(alias == (alias & _PlorConfig->getDynamicAliasMask()));
}

uint32 CPrimitives::findFreeAlias() const
{
    const uint32 mask = requireConfig().getDynamicAliasMask();
    kvassert(_AliasInUse.size() < mask);
    // 0 is what an alias primitive holds before it has an alias: one given 0 would be given another alias when it is
    // read back, copied or moved, so the counter passes over it when it wraps.
    for (uint64 step = 1; step <= uint64(mask) + 1; ++step)
    {
        const uint32 alias = uint32(_LastGeneratedAlias + step) & mask;
        if (alias != 0 && !_AliasInUse.contains(alias))
            return alias;
    }
    throw KVMISC::Exception("KVPLOR::CPrimitives::genAlias : no alias is left in file '%s'", _Filename.c_str());
}

uint32 CPrimitives::genAlias(CPrimAlias *primitive, uint32 preferedAlias)
{
    requireConfig();
    kvassert(preferedAlias == (preferedAlias & _PlorConfig->getDynamicAliasMask()));
    // One wider than the mask, from a file written while more bits were dynamic, would run into the static part and
    // name what another alias names.
    if (preferedAlias != (preferedAlias & _PlorConfig->getDynamicAliasMask()))
        preferedAlias = 0;

    const CPrimAlias *holder = getHolder(preferedAlias);
    if (holder == primitive || (!holder && preferedAlias != 0))
    {
        assignAlias(*primitive, preferedAlias);
        return preferedAlias;
    }

    _LastGeneratedAlias = findFreeAlias();
    assignAlias(*primitive, _LastGeneratedAlias);
    primitive->onAliasAssigned(*this);
    return primitive->_Alias;
}

void CPrimitives::releaseAlias(CPrimAlias *primitive, uint32 alias)
{
    checkDynamicAlias(alias);
    const auto it = _AliasInUse.find(alias);
    kvassert(it != _AliasInUse.end());
    if (it == _AliasInUse.end())
        return;

    if (it->second == primitive)
        dropAlias(*primitive);
    else
        kvwarning("CPrimitives::releaseAlias: The alias %u is own by another primitive !", alias);
}

void CPrimitives::forceAlias(CPrimAlias *primitive, uint32 alias)
{
    checkDynamicAlias(alias);
    CPrimAlias *formerHolder = getHolder(alias);
    if (formerHolder == primitive)
        return;

    if (formerHolder)
        dropAlias(*formerHolder);
    assignAlias(*primitive, alias);
    if (formerHolder)
        genAlias(formerHolder, alias);
}

uint32 CPrimitives::makeFullAlias(uint32 dynamicAlias) const
{
    return _PlorConfig ? _PlorConfig->buildAlias(_StaticPart, dynamicAlias, true) : dynamicAlias;
}

IPrimitive *CPrimitives::findPrimitiveByFullAlias(uint32 fullAlias) const
{
    const CPlorConfig &config = requireConfig();
    if (config.getStaticPartOfAlias(fullAlias) != _StaticPart)
        return nullptr;
    const CPrimAlias *holder = getHolder(fullAlias & config.getDynamicAliasMask());
    return holder ? holder->getParentPrimitive() : nullptr;
}

void CPrimitives::buildPrimitiveWithAliasList(std::map<uint32, IPrimitive *> &result) const
{
    requireConfig();
    for (const auto &[alias, holder] : _AliasInUse)
        result.emplace(makeFullAlias(alias), holder->getParentPrimitive());
}

} // namespace KVPLOR
