#pragma once

#include <functional>

namespace INSTALLER_LAUNCHER
{

/// Copies the installer and its package from the working directory into a private folder of $TMPDIR or /tmp, has
/// that folder removed at the next login, and starts the copy without waiting for it. The folder is then the working
/// directory. Throws with the reason, having started nothing.
void launchInstaller(const std::function<void()> &betweenSteps);

} // namespace INSTALLER_LAUNCHER
