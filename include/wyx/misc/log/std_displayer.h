#pragma once

#include "wyx/misc/log/displayer.h"

namespace KVMISC
{

/// Writes to standard output, be it a terminal, a pipe or a file, and flushes each line.
class CStdDisplayer : public virtual IDisplayer
{
public:
    explicit CStdDisplayer(std::string name = {});

protected:
    void doDisplay(const CDisplayInfo &info, const char *message) override;
};

} // namespace KVMISC
