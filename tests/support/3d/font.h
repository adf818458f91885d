#pragma once

namespace KVTEST
{

/// From the package fonts-dejavu-core.
inline constexpr const char *FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace KVTEST
