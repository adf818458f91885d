/*
 * Turns the measurements held in a tree of CPathNode into figures in milliseconds, then orders and
 * prints them. A CTimeStats is filled from one node or from several nodes taken together, and is
 * afterwards read by the row and line output and by CStatSorter. Ticks are converted once, in
 * fill, so what follows works on milliseconds. A node owns its sons, and walks over the tree use
 * an explicit list of pending nodes instead of recursion, so depth costs no stack.
 */
#include "wyx/misc/runtime/h_timer_stats.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cmath>

namespace KVMISC
{

namespace
{

/// Reports show their figures in single precision.
float shown(double value)
{
    return static_cast<float>(value);
}

// The measures are compared with the mean as they stand, so they must already be in the same unit,
// milliseconds. The divisor is count + 1, which gives 0 instead of a division by zero when nothing
// was measured. Measures 2 and 4 with mean 3 give sqrt(2 / 3), about 0.816.
double computeDeviation(std::span<const CPathNode *const> nodes, double mean)
{
    double sumOfSquares = 0;
    std::size_t count = 0;
    for (const CPathNode *node : nodes)
    {
        count += node->Measures.size();
        for (const double measure : node->Measures)
            sumOfSquares += (measure - mean) * (measure - mean);
    }
    return std::sqrt(sumOfSquares / static_cast<double>(count + 1));
}

} // namespace

// Flattens the subtree into a list, so that each node is destroyed after its sons have been taken
// away. Letting the unique_ptrs destroy one another would recurse once per level and could exhaust
// the stack on a deep tree.
CPathNode::~CPathNode()
{
    std::vector<std::unique_ptr<CPathNode>> pending = std::move(Sons);
    while (!pending.empty())
    {
        const std::unique_ptr<CPathNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &son : node->Sons)
            pending.push_back(std::move(son));
        // The moved pointers are still in the vector as nulls. Without this the node's own
        // destructor would take them for sons and dereference null.
        node->Sons.clear();
    }
}

std::string CPathNode::pathText() const
{
    std::vector<const char *> names;
    for (const CPathNode *node = this; node; node = node->Parent)
        names.push_back(node->Owner->getName());

    // The names were gathered from this node up to the root, so the last one is the root and the
    // rest is read backwards: "c", "b", "a" become "a::b::c". The list holds at least this node's
    // name, so back() is valid.
    std::string path = names.back();
    for (auto name = names.rbegin() + 1; name != names.rend(); ++name)
        (path += "::") += *name;
    return path;
}

void CPathNode::displayPath(CLog &log) const
{
    log.displayRawLine("HTIMER: %s", pathText().c_str());
}

uint32 CPathNode::countNodes() const
{
    uint32 count = 0;
    // The count goes up once per node taken from the list, this one included, so a node without
    // sons gives 1.
    for (std::vector<const CPathNode *> pending = {this}; !pending.empty(); ++count)
    {
        const CPathNode *node = pending.back();
        pending.pop_back();
        for (const auto &son : node->Sons)
            pending.push_back(son.get());
    }
    return count;
}

// Replaces whatever the object held before. Times and visits add up over the nodes, while extremes
// are taken across them. An empty span leaves every figure at 0.
void CHTimer::CTimeStats::fill(std::span<const CPathNode *const> nodes, double tickPeriod)
{
    const auto toMilliseconds = [tickPeriod](uint64 ticks) { return static_cast<double>(ticks) * tickPeriod; };

    *this = {};
    uint64 minTicks = CPathNode::NeverMeasured;
    for (const CPathNode *node : nodes)
    {
        TotalTime += toMilliseconds(node->TotalTime);
        // The difference is taken in unsigned ticks, so a node's sons must not total more than the
        // node itself or the result would wrap.
        TotalTimeWithoutSons += toMilliseconds(node->TotalTime - node->LastSonsTotalTime);
        NumVisits += node->NumVisits;
        // The minimum stays in ticks until the loop ends, so that NeverMeasured can still be
        // recognised exactly. Nodes without a measure then don't disturb the others, and if no
        // node has one the result is 0.
        minTicks = std::min(minTicks, node->MinTime);
        MaxTime = std::max(MaxTime, toMilliseconds(node->MaxTime));
        SessionMaxTime = std::max(SessionMaxTime, toMilliseconds(node->SessionMax));
    }
    MinTime = minTicks == CPathNode::NeverMeasured ? 0 : toMilliseconds(minTicks);
    MeanTime = NumVisits ? TotalTime / static_cast<double>(NumVisits) : 0;
    // Needs MeanTime, so it has to come after the line above.
    StandardDeviation = computeDeviation(nodes, MeanTime);
}

void CHTimer::CTimeStats::fill(const CPathNode &node, double tickPeriod)
{
    const CPathNode *const nodes[] = {&node};
    fill(nodes, tickPeriod);
}

// With extended set, referenceTotal is the divisor of both percentages and must not be zero: 50 ms
// out of 200 ms shows as 25.0. It isn't used otherwise.
std::string CHTimer::CTimeStats::rowText(bool extended, double referenceTotal, bool withDeviation) const
{
    std::string row = toString(" | %10.3f | %10.3f | %12s", shown(TotalTime), shown(TotalTimeWithoutSons),
                               toString(NumVisits).c_str());
    if (extended)
        row += toString(" | %5.1f/%5.1f | %9.3f | %9.3f | %9.3f | %9.3f",
                        shown(TotalTimeWithoutSons * 100 / referenceTotal), shown(TotalTime * 100 / referenceTotal),
                        shown(SessionMaxTime), shown(MinTime), shown(MaxTime), shown(MeanTime));
    if (withDeviation)
        row += toString(" | std deviation %9.3f", shown(StandardDeviation));
    if (!extended && !withDeviation)
        row += ' ';
    return row;
}

void CHTimer::CTimeStats::displayLines(CLog &log, bool extended, bool withDeviation) const
{
    log.displayRawLine("HTIMER: Total time                = %.3f ms", shown(TotalTime));
    log.displayRawLine("HTIMER: Total time without sons   = %.3f ms", shown(TotalTimeWithoutSons));
    log.displayRawLine("HTIMER: Num visits                = %s", toString(NumVisits).c_str());
    if (!extended)
        return;

    log.displayRawLine("HTIMER: Min time                  = %.3f ms", shown(MinTime));
    log.displayRawLine("HTIMER: Max time                  = %.3f ms", shown(MaxTime));
    log.displayRawLine("HTIMER: Mean time                 = %.3f ms", shown(MeanTime));
    // Reached only for extended output, so withDeviation has no effect without extended, unlike in
    // rowText.
    if (withDeviation)
        log.displayRawLine("HTIMER: Standard deviation        = %.3f ms", shown(StandardDeviation));
    log.displayRawLine("HTIMER: Session Max time          = %.3f ms", shown(SessionMaxTime));
}

// Puts the largest figure first, except for MinTime, where the smallest leads. The comparisons are
// strict, as standard sorting requires, so equal figures count as equivalent. NoSort is no valid
// key here and runs into the assertion.
bool CHTimer::CStatSorter::operator()(const CTimeStats &first, const CTimeStats &second) const
{
    switch (Key)
    {
    case TotalTime:
        return first.TotalTime > second.TotalTime;
    case TotalTimeWithoutSons:
        return first.TotalTimeWithoutSons > second.TotalTimeWithoutSons;
    case MeanTime:
        return first.MeanTime > second.MeanTime;
    case NumVisits:
        return first.NumVisits > second.NumVisits;
    case MaxTime:
        return first.MaxTime > second.MaxTime;
    case MinTime:
        return first.MinTime < second.MinTime;
    case MaxSession:
        return first.SessionMaxTime > second.SessionMaxTime;
    case NoSort:
        break;
    }
    kvassert(0);
    return false;
}

} // namespace KVMISC
