#include "wyx/misc/command/command.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/text/string_utils.h"

#include <optional>

namespace KVMISC
{

namespace
{

struct CNamedSortKey
{
    const char *Name;
    sint32 Code;
    CHTimer::TSortKey Key;
};

constexpr CNamedSortKey DefaultSortKey = {"TotalTime", -2, CHTimer::TotalTime};

/// The first that matches, by name or by code, is taken.
constexpr CNamedSortKey SortKeys[] = {{"NoSort", -3, CHTimer::NoSort},
                                      DefaultSortKey,
                                      {"TotalTimeWithoutSons", -4, CHTimer::TotalTimeWithoutSons},
                                      {"MeanTime", -5, CHTimer::MeanTime},
                                      {"NumVisits", -6, CHTimer::NumVisits},
                                      {"MaxTime", -7, CHTimer::MaxTime},
                                      {"MinTime", -8, CHTimer::MinTime},
                                      {"MaxSession", -9, CHTimer::MaxSession}};

/// A depth or the code of a key, from the first argument or else the second.
std::optional<sint32> findNumber(const std::vector<std::string> &args)
{
    sint32 number = 0;
    if (fromString(args[0], number) || (args.size() > 1 && fromString(args[1], number)))
        return number;
    return std::nullopt;
}

CNamedSortKey findSortKey(const std::string &name, std::optional<sint32> code)
{
    for (const CNamedSortKey &key : SortKeys)
    {
        if (name == key.Name || code == key.Code)
            return key;
    }
    return DefaultSortKey;
}

} // namespace

KV_COMMAND(wyx, displayMeasures, "display hierarchical timer",
           "[TotalTime(=-2)|NoSort(=-3)|TotalTimeWithoutSons(=-4)|MeanTime(=-5)|NumVisits(=-6)|MaxTime(=-7)|"
           "MinTime(=-8)|MaxSession(=-9)] [depth]")
{
    constexpr uint32 LabelWidth = 64;
    constexpr uint32 Indentation = 2;

    if (args.empty())
    {
        CHTimer::displayCumulated(log);
        CHTimer::displayHierarchicalByExecutionPathSorted(log, CHTimer::TotalTime, true, LabelWidth, Indentation);
        return true;
    }

    const std::optional<sint32> number = findNumber(args);
    const CNamedSortKey sortKey = findSortKey(args[0], number);
    if (!number || number == sortKey.Code)
        CHTimer::displayCumulated(log, sortKey.Key);
    else
        CHTimer::displaySummary(log, sortKey.Key, true, LabelWidth, Indentation, static_cast<uint32>(*number));
    return true;
}

} // namespace KVMISC
