#pragma once

#include "wyx/misc/runtime/system_utils.h"

#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace KVUI
{

/// The connection to the desktop. While it lives, windows can be opened and the engine has its report window and its
/// clipboard. Where there is no display, building it says so on standard error and ends the process with status 1.
class CDesktop
{
public:
    CDesktop();
    CDesktop(const CDesktop &) = delete;
    CDesktop &operator=(const CDesktop &) = delete;
    ~CDesktop();

private:
    std::unique_ptr<QApplication> _Application;
    std::unique_ptr<KVMISC::IClipboard> _Clipboard;
};

/// The whole of a windowed program's `main`: KVMISC::runProgram around a CDesktop. An exception from `body` is also
/// shown in a message box with the given caption.
int runWindowedProgram(int argc, char **argv, const char *caption,
                       int (*body)(const std::vector<std::string> &arguments));

} // namespace KVUI
