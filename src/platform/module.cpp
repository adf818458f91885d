#include "wyx/platform/module.h"

#include <cxxabi.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KVPLATFORM
{

namespace
{

struct CSegment
{
    std::uintptr_t Start;
    std::uintptr_t Size;
};

/// An object that the dynamic loader has mapped: the program, or a library.
struct CLoadedObject
{
    /// The name by which others ask for it: its own, or else its file's.
    std::string_view Name;
    std::vector<std::string_view> Needed;
    std::vector<CSegment> Segments;
    bool LoadedForGood = false;
};

void readDynamicSection(const dl_phdr_info &info, const ElfW(Dyn) * dynamic, CLoadedObject &object)
{
    std::uintptr_t strings = 0;
    std::vector<std::uintptr_t> needed;
    const ElfW(Dyn) *ownName = nullptr;
    for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry)
    {
        if (entry->d_tag == DT_STRTAB)
            strings = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_NEEDED)
            needed.push_back(entry->d_un.d_val);
        else if (entry->d_tag == DT_SONAME)
            ownName = entry;
    }
    if (strings == 0)
        return;
    // The loader relocates the addresses of a writable section in place, and leaves those of a read-only one.
    if (strings < info.dlpi_addr)
        strings += info.dlpi_addr;
    const auto text = [strings](std::uintptr_t offset)
    { return std::string_view(reinterpret_cast<const char *>(strings + offset)); };
    if (ownName)
        object.Name = text(ownName->d_un.d_val);
    for (const std::uintptr_t offset : needed)
        object.Needed.push_back(text(offset));
}

int addObject(dl_phdr_info *info, size_t, void *objects)
{
    CLoadedObject &object = static_cast<std::vector<CLoadedObject> *>(objects)->emplace_back();
    const std::string_view file = info->dlpi_name ? info->dlpi_name : "";
    object.Name = file.substr(file.rfind('/') + 1);
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index)
    {
        const ElfW(Phdr) &header = info->dlpi_phdr[index];
        if (header.p_type == PT_LOAD)
            object.Segments.push_back({info->dlpi_addr + header.p_vaddr, header.p_memsz});
        else if (header.p_type == PT_DYNAMIC)
            readDynamicSection(*info, reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + header.p_vaddr), object);
    }
    return 0;
}

/// The program, which the loader lists first, and the libraries that it needs, directly or through others. None of them
/// is unloaded before the process ends.
std::vector<CLoadedObject> findObjectsLoadedForGood()
{
    std::vector<CLoadedObject> objects;
    dl_iterate_phdr(&addObject, &objects);
    if (objects.empty())
        return objects;

    objects.front().LoadedForGood = true;
    for (std::vector<const CLoadedObject *> pending = {&objects.front()}; !pending.empty();)
    {
        const CLoadedObject *needing = pending.back();
        pending.pop_back();
        for (const std::string_view name : needing->Needed)
        {
            // The first of that name, as the loader found it: a copy opened later by its path may bear the same.
            const auto found = std::ranges::find(objects, name, &CLoadedObject::Name);
            if (found != objects.end() && !found->LoadedForGood)
            {
                found->LoadedForGood = true;
                pending.push_back(&*found);
            }
        }
    }
    std::erase_if(objects, [](const CLoadedObject &object) { return !object.LoadedForGood; });
    return objects;
}

bool isLoadedForGood(TModule module)
{
    // Objects loaded later are never among them, so the list of the first call holds. It is never destroyed, for the
    // registrations of the process's exit.
    static const auto &objects = *new std::vector<CLoadedObject>(findObjectsLoadedForGood());
    const auto address = reinterpret_cast<std::uintptr_t>(module);
    for (const CLoadedObject &object : objects)
        for (const CSegment &segment : object.Segments)
            if (address >= segment.Start && address - segment.Start < segment.Size)
                return true;
    return false;
}

} // namespace

void callWhenUnloaded(TModule module, void (*callback)(void *), void *argument)
{
    // What they register must hold while the handlers and destructors of the process's exit still run.
    if (isLoadedForGood(module))
        return;
    // The same list as the destructors of the module's static objects, which unloading runs.
    __cxxabiv1::__cxa_atexit(callback, argument, const_cast<void *>(module));
}

} // namespace KVPLATFORM
