// A driver library that makes no driver and reports the interface version that WYX_PROBE_DRIVER_VERSION holds, so
// that the loader's version checks can be tried.
#include <cstdint>
#include <cstdlib>

namespace KV3D
{
class IDriver;
}

extern "C" KV3D::IDriver *KV3D_createIDriverInstance()
{
    return nullptr;
}

extern "C" std::uint32_t KV3D_interfaceVersion()
{
    const char *version = std::getenv("WYX_PROBE_DRIVER_VERSION");
    return version ? static_cast<std::uint32_t>(std::strtoul(version, nullptr, 10)) : 0;
}
