#pragma once

#include "wyx/misc/log/displayer.h"

#include <cstdio>

namespace KVMISC
{

/// Appends to a log file, opened at the first line. Past 5 MiB the file gets a number (log000.log) and a new one
/// starts. A file that cannot be opened is reported once, and the displayer is silent from then on.
class CFileDisplayer : public virtual IDisplayer
{
public:
    /// Writes nothing until `setParam`.
    CFileDisplayer();

    /// A `raw` displayer leaves out the header of each line.
    explicit CFileDisplayer(const std::string &fileName, bool eraseOldLogs = false, std::string name = {},
                            bool raw = false);

    /// `eraseOldLogs` deletes the numbered copies. The file itself is always appended to.
    void setParam(const std::string &fileName, bool eraseOldLogs = false);

protected:
    void doDisplay(const CDisplayInfo &info, const char *message) override;

private:
    void rotateIfLarge();
    void open();

    std::string _FileName;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> _File{nullptr, &std::fclose};
    bool _OpenFailed = false;
    bool _WriteHeader = true;
    uint32 _LinesSinceCheck = 0;
    bool _Raw = false;
};

} // namespace KVMISC
