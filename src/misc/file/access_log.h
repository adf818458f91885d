#pragma once

#include <string>

// The two traces that CIFile::open leaves. Safe on any thread.
namespace KVMISC
{

void recordInOpenHistory(const std::string &name);

/// Does nothing until the command iFileAccessLogStart.
void recordInAccessLog(const std::string &name);

} // namespace KVMISC
