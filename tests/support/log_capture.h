#pragma once

#include "wyx/misc/log/displayer.h"

#include <string>
#include <string_view>
#include <vector>

namespace KVTEST
{

/// Collects, while it lives, the lines that logs display: without headers, and whatever their filters.
class CLogCapture : private KVMISC::IDisplayer
{
public:
    /// Listens to the five logs of the engine.
    CLogCapture();

    /// Listens to one log, such as `*KVMISC::WarningLog`, which must outlive the capture.
    explicit CLogCapture(KVMISC::CLog &log);

    ~CLogCapture() override;

    /// Each line without its newline.
    std::vector<std::string> lines() const;

    /// All that was displayed, newlines included.
    std::string text() const;

    /// How many lines contain `part`.
    int count(std::string_view part) const;
    bool contains(std::string_view part) const { return count(part) > 0; }

    void clear();

private:
    void listenTo(KVMISC::CLog &log);
    void doDisplay(const KVMISC::CDisplayInfo &info, const char *message) override;

    std::vector<KVMISC::CLog *> _Logs;
    std::vector<std::string> _Messages;
};

} // namespace KVTEST
