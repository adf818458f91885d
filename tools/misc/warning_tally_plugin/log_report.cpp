/*
 * Tallies log lines by service and by source line, then writes counts and a ranking. A line is cut
 * into words, filtered by type and handed to the leaf of its service, which is created at the
 * first line that needs it. The words are views into the caller's line, so a leaf copies what it
 * keeps. Totals over the services are summed from the leaves at each request, so the node stores
 * no counts that could go stale.
 */
#include "log_report.h"

#include "wyx/misc/log/displayer.h"

#include <algorithm>

using namespace KVMISC;

namespace WARNING_TALLY
{

namespace
{

constexpr size_t TypeWord = 2;
constexpr size_t ThreadWord = 3;
constexpr size_t ProcessWord = 4;
constexpr size_t FileWord = 5;
constexpr size_t LineWord = 6;
constexpr size_t FirstTextWord = 8;
constexpr uint32 SitesPerPage = 100;

// Two blanks in a row give an empty word, from which messageOf restores the spacing of the text. A
// blank at the end of the line gives one too, since a start equal to the size still enters the
// loop.
TWords splitWords(std::string_view line)
{
    TWords words;
    for (size_t start = 0; start <= line.size();)
    {
        // At the last word `find` gives npos, and `substr` cuts the excessive length down to the
        // end of the line.
        const std::string_view word = line.substr(start, line.find(' ', start) - start);
        // The thread is padded with blanks on its left.
        if (!word.empty() || words.size() != ThreadWord)
            words.push_back(word);
        start += word.size() + 1;
    }
    return words;
}

/// A function's name, which may hold blanks, can stand between the line number and the " : ".
std::string messageOf(const TWords &words)
{
    // In "a.cpp 42 void f() : text" the file is word 5 and the lone colon word 9, so the text
    // starts at word 10. Without a lone colon it starts at word 8, which the minimum of eight
    // words keeps at or before the end.
    const auto separator = std::find(words.begin() + LineWord + 1, words.end(), ":");
    const auto first = separator != words.end() ? separator + 1 : words.begin() + FirstTextWord;

    std::string message;
    for (auto word = first; word != words.end(); ++word)
        message.append(word == first ? "" : " ").append(*word);
    return message;
}

/// "host/worker-3" belongs to the service "worker".
std::string_view serviceOf(std::string_view process)
{
    // The host goes first, because a dash in its name would otherwise end the service:
    // "my-host/worker-3" would give "my".
    if (const size_t slash = process.find('/'); slash != std::string_view::npos)
        process.remove_prefix(slash + 1);
    return process.substr(0, process.find('-'));
}

void writeSummary(CLog &log, const CLogReportLeaf &leaf)
{
    using enum TLogType;
    const auto count = [&](TLogType type) { return leaf.countOfType(type); };
    // A service that has logged only other types gets no summary line, although its total still
    // counts them.
    if (std::ranges::none_of(std::initializer_list<TLogType>{Error, Warning, Info, Debug, Statistic, Assert}, count))
        return;
    log.displayRawLine("%s: \t%u distinct WRN, %u total WRN, %u INF, %u DBG, %u STT, %u AST, %u ERR, %u TOTAL",
                       leaf.getService().c_str(), leaf.countDistinct(), count(Warning), count(Info), count(Debug),
                       count(Statistic), count(Assert), count(Error), count(AnyType));
}

} // namespace

void CLogReportLeaf::addWords(const TWords &words, bool typeOnly)
{
    if (!typeOnly)
    {
        CSite &site = _Sites[std::string(words[FileWord]).append(":").append(words[LineWord])];
        // The text is built for the first line of a site only. Later ones just raise the count,
        // even when their text differs.
        if (site.Count++ == 0)
            site.FirstText = messageOf(words);
    }
    ++_CountByType[std::string(words[TypeWord])];
    ++_Total;
}

void CLogReportLeaf::writeReport(CLog &log, bool) const
{
    std::vector<const decltype(_Sites)::value_type *> ranking;
    for (const auto &site : _Sites)
        ranking.push_back(&site);
    // Sites of equal count keep the order of the map, which compares keys as text: "a.cpp:10"
    // comes before "a.cpp:9".
    std::ranges::stable_sort(ranking, std::greater(), [](const auto *site) { return site->second.Count; });

    for (const auto *site : ranking)
        log.displayRawLine("%s %6u %s : %s", _Service.c_str(), site->second.Count, site->first.c_str(),
                           site->second.FirstText.c_str());
}

uint32 CLogReportLeaf::countOfType(TLogType type) const
{
    if (type == AnyType)
        return _Total;
    // A type not met so far gives 0, and the lookup adds no entry for it.
    const auto found = _CountByType.find(IDisplayer::getLogTypeName(type));
    return found != _CountByType.end() ? found->second : 0;
}

void CLogReportNode::addWords(const TWords &words, bool typeOnly)
{
    const std::string_view service = serviceOf(words[ProcessWord]);
    CLogReportLeaf *leaf = findLeaf(service);
    (leaf ? leaf : addLeaf(service))->addWords(words, typeOnly);
}

void CLogReportNode::writeReport(CLog &log, bool detailed) const
{
    for (const auto &leaf : _Leaves)
        writeSummary(log, *leaf);
    // With 250 distinct lines this shows 250 / 100 + 1 = 3 pages, and with none it shows 1.
    log.displayRawLine("=> %u distinct, %u total WRN (%u pages)", countDistinct(), countOfType(TLogType::Warning),
                       countDistinct() / SitesPerPage + 1);
    if (detailed)
        for (const auto &leaf : _Leaves)
            leaf->writeReport(log, true);
}

// A source line logged by two services counts twice, since each leaf keeps its own sites.
uint32 CLogReportNode::countDistinct() const
{
    uint32 count = 0;
    for (const auto &leaf : _Leaves)
        count += leaf->countDistinct();
    return count;
}

uint32 CLogReportNode::countOfType(TLogType type) const
{
    uint32 count = 0;
    for (const auto &leaf : _Leaves)
        count += leaf->countOfType(type);
    return count;
}

CLogReportLeaf *CLogReportNode::findLeaf(std::string_view service) const
{
    const auto found = _LeafByService.find(service);
    return found != _LeafByService.end() ? found->second : nullptr;
}

CLogReportLeaf *CLogReportNode::addLeaf(std::string_view service)
{
    // The vector owns the leaf through a pointer, so the bare pointer kept in the index stays
    // valid when the vector grows.
    CLogReportLeaf *leaf = _Leaves.emplace_back(std::make_unique<CLogReportLeaf>(service)).get();
    _LeafByService.try_emplace(std::string(service), leaf);
    return leaf;
}

// Both containers must be emptied together, as the index would otherwise point to destroyed
// leaves. Pointers obtained from findLeaf or addLeaf end here too.
void CLogReportNode::reset()
{
    _LeafByService.clear();
    _Leaves.clear();
}

void CLogReport::addLine(std::string_view line, TLogType type, bool countOthers)
{
    if (line.starts_with("Log Starting ["))
        return;
    const TWords words = splitWords(line);
    // addWords and messageOf index the words without checking, so shorter lines must stop here.
    if (words.size() < FirstTextWord)
        return;

    // With `type` Warning and `countOthers` set, an Info line raises the count of its type and the
    // total, but adds no site.
    const bool listed = type == AnyType || words[TypeWord] == IDisplayer::getLogTypeName(type);
    if (listed || countOthers)
        addWords(words, !listed);
}

} // namespace WARNING_TALLY
