#include "wyx/misc/container/smart_ptr.h"

namespace KVMISC
{

static_assert(sizeof(CRefCount) == 3 * sizeof(void *), "counted objects keep their size");

CWeakRefInfo *CWeakRefInfo::acquire(const CRefCount *target)
{
    if (!target)
        return &NullWeakRefInfo;
    if (target->WeakInfo->IsNullInfo)
        target->WeakInfo = new CWeakRefInfo{target, 0, false};
    ++target->WeakInfo->Count;
    return target->WeakInfo;
}

void CWeakRefInfo::release(CWeakRefInfo *info)
{
    if (info->IsNullInfo || --info->Count > 0)
        return;
    if (info->Target)
        info->Target->WeakInfo = &NullWeakRefInfo;
    delete info;
}

CRefCount::~CRefCount()
{
    if (!WeakInfo->IsNullInfo)
        WeakInfo->Target = nullptr;
}

void CRefCount::dropStrongReference() const
{
    if (--StrongCount == 0)
        lastReferenceDropped();
    else if (_TellsEveryDrop)
        referenceDropped();
}

void CRefCount::lastReferenceDropped() const
{
    delete this;
}

} // namespace KVMISC
