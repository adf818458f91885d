#pragma once

#include "wyx/misc/log/displayer.h"

#include <atomic>

namespace KVMISC
{

/// Puts a line on the clipboard and shows it in the report window, in programs that have these.
/// The environment variable WYX_IGNORE_ASSERT suppresses the window.
class CMsgBoxDisplayer : public virtual IDisplayer
{
public:
    explicit CMsgBoxDisplayer(std::string name = {});

    /// The window's "Don't display this report again", which the assertion being reported lends and takes back.
    std::atomic<bool> DontShowAgain = false;

protected:
    void doDisplay(const CDisplayInfo &info, const char *message) override;
};

} // namespace KVMISC
