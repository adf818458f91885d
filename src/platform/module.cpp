#include "wyx/platform/module.h"

#include <cxxabi.h>
#include <link.h>

#include <cstdint>

namespace KVPLATFORM
{

namespace
{

/// Whether `module` lies in the program itself, which the dynamic loader always lists first.
bool isInProgram(TModule module)
{
    const auto address = reinterpret_cast<std::uintptr_t>(module);
    const auto inFirstObject = [](dl_phdr_info *object, size_t, void *wanted) -> int
    {
        const auto target = *static_cast<const std::uintptr_t *>(wanted);
        for (ElfW(Half) index = 0; index < object->dlpi_phnum; ++index)
        {
            const ElfW(Phdr) &segment = object->dlpi_phdr[index];
            const std::uintptr_t start = object->dlpi_addr + segment.p_vaddr;
            if (segment.p_type == PT_LOAD && target >= start && target - start < segment.p_memsz)
                return 1;
        }
        // Stops after the first object either way.
        return -1;
    };
    return dl_iterate_phdr(inFirstObject, const_cast<std::uintptr_t *>(&address)) == 1;
}

} // namespace

void callWhenUnloaded(TModule module, void (*callback)(void *), void *argument)
{
    // The program is never unloaded, and what it registers must hold while the handlers and destructors of its exit
    // still run.
    if (isInProgram(module))
        return;
    // The same list as the destructors of the module's static objects, which unloading runs.
    __cxxabiv1::__cxa_atexit(callback, argument, const_cast<void *>(module));
}

} // namespace KVPLATFORM
