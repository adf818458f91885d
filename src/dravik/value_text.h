#pragma once

#include <string>

namespace KVDRAVIK
{

/// The text of a numeric formula's result: six decimals where they read back as `value`, as they always have, and
/// otherwise as few more significant digits as read back.
std::string formulaResultText(double value);

} // namespace KVDRAVIK
