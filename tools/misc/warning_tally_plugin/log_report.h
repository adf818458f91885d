#pragma once

#include "wyx/misc/log/log.h"
#include "wyx/misc/types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace WARNING_TALLY
{

/// A log line cut at every blank: date, time, type, thread, process, source file, line, and the rest.
using TWords = std::vector<std::string_view>;

/// Stands for every line, whatever its type.
constexpr KVMISC::TLogType AnyType = KVMISC::TLogType::Unknown;

class ILogReport
{
public:
    /// Takes at least eight words. With `typeOnly` the line is counted but not listed.
    virtual void addWords(const TWords &words, bool typeOnly) = 0;
    virtual void writeReport(KVMISC::CLog &log, bool detailed) const = 0;
    /// How many different source lines are listed.
    virtual uint32 countDistinct() const = 0;
    virtual uint32 countOfType(KVMISC::TLogType type) const = 0;
    virtual ~ILogReport() = default;
};

/// The lines of one service.
class CLogReportLeaf : public ILogReport
{
public:
    explicit CLogReportLeaf(std::string_view service) : _Service(service) {}

    const std::string &getService() const { return _Service; }

    void addWords(const TWords &words, bool typeOnly) override;
    /// Always the details, the most frequent first.
    void writeReport(KVMISC::CLog &log, bool detailed) const override;
    uint32 countDistinct() const override { return static_cast<uint32>(_Sites.size()); }
    uint32 countOfType(KVMISC::TLogType type) const override;

private:
    struct CSite
    {
        uint32 Count = 0;
        std::string FirstText;
    };

    std::string _Service;
    /// By "file:line".
    std::map<std::string, CSite> _Sites;
    std::map<std::string, uint32> _CountByType;
    uint32 _Total = 0;
};

/// The services, in the order of their first lines.
class CLogReportNode : public ILogReport
{
public:
    void addWords(const TWords &words, bool typeOnly) override;
    void writeReport(KVMISC::CLog &log, bool detailed) const override;
    uint32 countDistinct() const override;
    uint32 countOfType(KVMISC::TLogType type) const override;

    CLogReportLeaf *findLeaf(std::string_view service) const;
    CLogReportLeaf *addLeaf(std::string_view service);
    void reset();

private:
    std::vector<std::unique_ptr<CLogReportLeaf>> _Leaves;
    /// The first leaf of each name. A log of another program can name a new service on every line, and a search
    /// through the list for each would take minutes for a few megabytes.
    std::map<std::string, CLogReportLeaf *, std::less<>> _LeafByService;
};

class CLogReport : public CLogReportNode
{
public:
    /// Lists a line of `type`. One of another type is only counted, or ignored without `countOthers`.
    void addLine(std::string_view line, KVMISC::TLogType type, bool countOthers);
};

} // namespace WARNING_TALLY
