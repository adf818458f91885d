#pragma once

// Each shared object, and the program, holds one of these; its address names the module.
extern "C" __attribute__((visibility("hidden"))) void *__dso_handle;

namespace KVPLATFORM
{

using TModule = const void *;

/// The module whose code is being compiled. As the default argument of a constexpr constructor it names the module
/// that defines the object, also for an object with static storage.
#define KVPLATFORM_THIS_MODULE (static_cast<::KVPLATFORM::TModule>(&__dso_handle))

/// Calls `callback(argument)` when `module` is unloaded, before its memory goes, or when the process exits, whichever
/// comes first. Callbacks run in the reverse order of their registration. The program, and the libraries that it was
/// linked with, are never unloaded: what they register stays until the process ends, and their callbacks are never
/// called.
void callWhenUnloaded(TModule module, void (*callback)(void *), void *argument);

} // namespace KVPLATFORM
