#include "bench_state.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace KVMISC
{

namespace
{

constexpr const char *Rule = "HTIMER: =========================================================================";
constexpr const char *RecordRule = "HTIMER: =================================";
constexpr const char *ColumnTitles =
    " |      total |      local |       visits |  loc%/ glb% | sessn max |       min |       max |      mean";

struct CTimerStats : CHTimer::CTimeStats
{
    const CHTimer *Timer = nullptr;
};

struct CNodeStats : CHTimer::CTimeStats
{
    const CPathNode *Node = nullptr;
    /// As much of the path as a line of the log can show.
    std::string Path;
};

/// A line of the log is cut at its limit, and a path is kept no longer: the paths of a deep tree would otherwise take a
/// time that grows with the square of its depth.
std::string getShownPath(std::string path)
{
    path.resize(std::min(path.size(), CLog::MaxPieceLength));
    return path;
}

/// The labels of an indented table.
struct CTreeLayout
{
    /// A row of dots with as much of the name written over it as fits.
    std::string getLabel(std::string_view name, uint32 depth) const
    {
        std::string label(std::min<uint64>(uint64{depth} * Indentation, Width), '.');
        label += name;
        label.resize(Width, '.');
        return label;
    }

    uint32 Width;
    uint32 Indentation;
};

/// Each node before its sons, and these from the last to the first. Empty before the first benchmark.
std::vector<const CPathNode *> listNodes(const CPathNode &root)
{
    std::vector<const CPathNode *> nodes;
    if (!root.Owner)
        return nodes;

    nodes.reserve(root.countNodes());
    for (std::vector<const CPathNode *> pending = {&root}; !pending.empty();)
    {
        nodes.push_back(pending.back());
        pending.pop_back();
        for (const auto &son : nodes.back()->Sons)
            pending.push_back(son.get());
    }
    return nodes;
}

template <class TStats>
void sortRecords(std::vector<TStats> &records, CHTimer::TSortKey key)
{
    if (key != CHTimer::NoSort)
        std::stable_sort(records.begin(), records.end(), CHTimer::CStatSorter{key});
}

} // namespace

/// One report being written. The time that it takes does not count against the section in which it is made.
class CTimerReport
{
public:
    CTimerReport(CLog &log, bool extended) : _Log(log), _Extended(extended)
    {
        _Clock.start();
        _Nodes = listNodes(_Bench.RootNode);
        _ReferenceTotal = getStats(_Bench.RootNode).TotalTime;
    }

    ~CTimerReport()
    {
        _Clock.stop();
        _Bench.CurrNode->SonsPreamble += _Clock.getNumTicks();
    }

    bool hasFigures() const { return _Bench.BenchStartedOnce; }

    /// In the order in which the nodes name them.
    std::vector<CTimerStats> getStatsOfTimers() const
    {
        std::vector<CTimerStats> records;
        for (const CPathNode *node : _Nodes)
        {
            const auto isOwner = [node](const CTimerStats &record) { return record.Timer == node->Owner; };
            if (std::none_of(records.begin(), records.end(), isOwner))
                records.push_back(getStats(*node->Owner));
        }
        return records;
    }

    /// Each path is its parent's and one name, and the nodes come after their parents.
    std::vector<CNodeStats> getStatsOfNodes() const
    {
        std::vector<CNodeStats> records;
        std::unordered_map<const CPathNode *, std::size_t> recordOf;
        for (const CPathNode *node : _Nodes)
        {
            CNodeStats record = getStats(*node);
            const std::string_view name = node->Owner->getName();
            if (!node->Parent)
                record.Path = getShownPath(std::string(name));
            else if (const std::string &parentPath = records[recordOf.at(node->Parent)].Path;
                     parentPath.size() < CLog::MaxPieceLength)
                record.Path = getShownPath(parentPath + "::" + std::string(name));
            else
                record.Path = parentPath;
            recordOf.emplace(node, records.size());
            records.push_back(std::move(record));
        }
        return records;
    }

    void displayColumnTitles(std::size_t width) const { displayPadded("", width, ColumnTitles); }

    void displayRow(const std::string &label, std::size_t width, const CHTimer::CTimeStats &stats) const
    {
        displayPadded(label, width, getRow(stats));
    }

    void displayLongForm(const CHTimer::CTimeStats &stats) const
    {
        stats.displayLines(_Log, _Extended, _Bench.KeepMeasures);
    }

    void displayTimerTree(const CTreeLayout &layout) const
    {
        displayTreeTitles(layout);
        displayTimerBranch(CHTimer::_RootTimer, 0, layout);
    }

    void displayNodeTree(CHTimer::TSortKey key, const CTreeLayout &layout, uint32 maxDepth) const
    {
        _Log.displayRawLine("%s", Rule);
        _Log.displayRawLine("HTIMER: Hierarchical display of bench by execution path");
        displayTreeTitles(layout);

        // A deep recursion in the code that is timed makes a tree as deep, which is walked with a stack of its own.
        struct CLevel
        {
            std::vector<CNodeStats> Sons;
            std::size_t Next = 0;
        };
        std::vector<CLevel> levels;
        const auto display = [&](const CNodeStats &stats, uint32 depth)
        {
            displayTreeRow(layout.getLabel(stats.Node->Owner->getName(), depth), stats);
            if (depth + 1 < maxDepth)
                levels.push_back({getSortedSons(*stats.Node, key)});
        };

        display(getStats(_Bench.RootNode), 0);
        while (!levels.empty())
        {
            CLevel &level = levels.back();
            if (level.Next == level.Sons.size())
                levels.pop_back();
            else
                display(level.Sons[level.Next++], static_cast<uint32>(levels.size()));
        }
    }

private:
    std::vector<const CPathNode *> getNodesOf(const CHTimer &timer) const
    {
        std::vector<const CPathNode *> nodes = _Nodes;
        std::erase_if(nodes, [&timer](const CPathNode *node) { return node->Owner != &timer; });
        return nodes;
    }

    CTimerStats getStats(const CHTimer &timer) const
    {
        CTimerStats stats;
        stats.fill(getNodesOf(timer), _Bench.TickPeriod);
        stats.Timer = &timer;
        return stats;
    }

    CNodeStats getStats(const CPathNode &node) const
    {
        CNodeStats stats;
        stats.fill(node, _Bench.TickPeriod);
        stats.Node = &node;
        return stats;
    }

    std::string getRow(const CHTimer::CTimeStats &stats) const
    {
        return stats.rowText(_Extended, _ReferenceTotal, _Bench.KeepMeasures);
    }

    void displayPadded(const std::string &label, std::size_t width, const std::string &columns) const
    {
        _Log.displayRawLine("HTIMER: %-*s %s", static_cast<int>(width), label.c_str(), columns.c_str());
    }

    void displayTreeTitles(const CTreeLayout &layout) const
    {
        _Log.displayRawLine("HTIMER: %*s%s", static_cast<int>(layout.Width), "", ColumnTitles);
    }

    void displayTreeRow(const std::string &label, const CHTimer::CTimeStats &stats) const
    {
        _Log.displayRawLine("HTIMER: %s", (label + getRow(stats)).c_str());
    }

    void displayTimerBranch(const CHTimer &timer, uint32 depth, const CTreeLayout &layout) const
    {
        if (!getNodesOf(timer).empty())
            displayTreeRow(layout.getLabel(timer.getName(), depth), getStats(timer));
        for (const CHTimer *son = timer._FirstSon; son; son = son->_NextBrother)
            displayTimerBranch(*son, depth + 1, layout);
    }

    std::vector<CNodeStats> getSortedSons(const CPathNode &node, CHTimer::TSortKey key) const
    {
        std::vector<CNodeStats> sons;
        for (const auto &son : node.Sons)
            sons.push_back(getStats(*son));
        sortRecords(sons, key);
        return sons;
    }

    CBenchState &_Bench = CBenchState::get();
    CLog &_Log;
    bool _Extended;
    CSimpleClock _Clock;
    std::vector<const CPathNode *> _Nodes;
    double _ReferenceTotal = 0;
};

void CHTimer::displayCumulated(CLog &log, TSortKey key, bool inLine, bool extended)
{
    const CTimerReport report(log, extended);
    if (!report.hasFigures())
        return;
    log.displayLine("%s", Rule);
    log.displayRawLine("HTIMER: Bench cumuled results");

    std::vector<CTimerStats> records = report.getStatsOfTimers();
    sortRecords(records, key);
    if (!inLine)
    {
        log.displayRaw("\n");
        for (const CTimerStats &record : records)
        {
            log.displayRawLine("%s", RecordRule);
            log.displayRawLine("HTIMER: Node %s", record.Timer->getName());
            report.displayLongForm(record);
        }
        return;
    }

    std::size_t width = 0;
    for (const CTimerStats &record : records)
        width = std::max(width, std::string_view(record.Timer->getName()).size() + 1);
    report.displayColumnTitles(width);
    for (const CTimerStats &record : records)
        report.displayRow(record.Timer->getName(), width, record);
}

void CHTimer::displayByExecutionPath(CLog &log, TSortKey key, bool inLine, bool alignPaths, bool extended)
{
    const CTimerReport report(log, extended);
    log.displayRawLine("%s", Rule);
    log.displayRawLine("HTIMER: Bench by execution path");
    kvassertAs(report.hasFigures(), "_BenchStartedOnce");
    if (!report.hasFigures())
        return;

    std::vector<CNodeStats> records = report.getStatsOfNodes();
    sortRecords(records, key);
    if (!inLine)
    {
        log.displayRaw("\n");
        for (const CNodeStats &record : records)
        {
            log.displayRawLine("%s", RecordRule);
            log.displayRawLine("HTIMER: %s", record.Path.c_str());
            report.displayLongForm(record);
        }
        return;
    }

    std::size_t width = 0;
    if (alignPaths)
    {
        for (const CNodeStats &record : records)
            width = std::max(width, record.Path.size());
    }
    report.displayColumnTitles(width);
    for (const CNodeStats &record : records)
        report.displayRow(record.Path, width, record);
}

void CHTimer::displayHierarchical(CLog &log, bool extended, uint32 labelWidth, uint32 indentation)
{
    const CTimerReport report(log, extended);
    log.displayLine("%s", Rule);
    log.displayRawLine("HTIMER: Hierarchical display of bench");
    kvassertAs(report.hasFigures(), "_BenchStartedOnce");
    report.displayTimerTree({labelWidth, indentation});
}

void CHTimer::displayHierarchicalByExecutionPath(CLog &log, bool extended, uint32 labelWidth, uint32 indentation)
{
    displayHierarchicalByExecutionPathSorted(log, NoSort, extended, labelWidth, indentation);
}

void CHTimer::displayHierarchicalByExecutionPathSorted(CLog &log, TSortKey key, bool extended, uint32 labelWidth,
                                                       uint32 indentation)
{
    const CTimerReport report(log, extended);
    kvassertAs(report.hasFigures(), "_BenchStartedOnce");
    if (report.hasFigures())
        report.displayNodeTree(key, {labelWidth, indentation}, std::numeric_limits<uint32>::max());
}

void CHTimer::displaySummary(CLog &log, TSortKey key, bool extended, uint32 labelWidth, uint32 indentation,
                             uint32 maxDepth)
{
    const CTimerReport report(log, extended);
    kvassertAs(report.hasFigures(), "_BenchStartedOnce");
    if (report.hasFigures())
        report.displayNodeTree(key, {labelWidth, indentation}, maxDepth);
}

} // namespace KVMISC
