#pragma once

#include "wyx/misc/log/log.h"

#include <mutex>
#include <string>

namespace KVMISC
{

/// Where the lines of a log go. Remove a displayer from its logs before destroying it.
class IDisplayer
{
public:
    explicit IDisplayer(std::string name = {});
    virtual ~IDisplayer();

    /// Runs `doDisplay` for one thread at a time, and drops any engine Exception that it throws.
    void output(const CDisplayInfo &info, const char *message);

    /// "WRN" or "Warning"; "<NotDefined>" for a value that is no log type.
    static const char *getLogTypeName(TLogType type, bool longName = false);

    /// Local time, as 2024/12/31 23:59:59.
    static std::string formatDate(sint64 secondsSince1970);
    static std::string formatDate();

    static std::string getLogStartHeader();

    std::string Name;

protected:
    /// `message` holds its own newline.
    virtual void doDisplay(const CDisplayInfo &info, const char *message) = 0;

    /// Held during `doDisplay`. Never wait for a log while holding it: a log that displays holds its own lock first.
    mutable std::recursive_mutex _Mutex;
};

} // namespace KVMISC
