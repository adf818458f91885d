#include "wyx/misc/log/std_displayer.h"

#include "line_header.h"

#include <cstdio>
#include <utility>

namespace KVMISC
{

CStdDisplayer::CStdDisplayer(std::string name) : IDisplayer(std::move(name)) {}

void CStdDisplayer::doDisplay(const CDisplayInfo &info, const char *message)
{
    using enum THeaderPart;
    const std::string text =
        formatLineHeader(info, {Type, Thread, File, Line, Function, Process}) + message + info.ExtraText;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace KVMISC
