#include "wyx/misc/command/command_registry.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

void CCommandRegistry::expand(std::string &commandLine, CLog &log)
{
    // One past "not found" is 0, the start of the line.
    const size_t afterBlank = commandLine.rfind(' ') + 1;
    const size_t wordStart = commandLine.find_last_of(" .") + 1;
    const std::string instanceName =
        wordStart > afterBlank ? commandLine.substr(afterBlank, wordStart - 1 - afterBlank) : "";

    const std::string word = commandLine.substr(wordStart);
    commandLine.replace(wordStart, word.size(), completeAmong(findCandidates(instanceName, word), word, log));
}

std::vector<std::string> CCommandRegistry::findCandidates(const std::string &instanceName,
                                                          const std::string &partialWord) const
{
    std::vector<std::string> candidates;
    const auto addMatchesOf = [&](const auto &entries)
    {
        for (const auto &[name, entry] : entries)
            if (equalsNoCase(name.substr(0, partialWord.size()), partialWord))
                candidates.push_back(name);
    };

    if (instanceName.empty())
    {
        addMatchesOf(_Commands);
        addMatchesOf(getNamedHandlers());
    }
    else if (const TCommandsInfo *commands = getCommandsOfInstance(instanceName))
        addMatchesOf(*commands);
    return candidates;
}

std::string CCommandRegistry::completeAmong(const std::vector<std::string> &candidates, std::string word, CLog &log)
{
    if (candidates.empty())
    {
        log.displayLine("No matching command");
        return word;
    }
    const std::string &first = candidates.front();
    if (candidates.size() == 1)
        return first + (isNamedCommandHandler(first) ? '.' : ' ');

    const auto goesOnLikeFirst = [&](const std::string &candidate)
    { return candidate.size() > word.size() && candidate[word.size()] == first[word.size()]; };
    while (std::ranges::all_of(candidates, goesOnLikeFirst))
        word += first[word.size()];

    log.displayLine("(Matching command not unique)");
    if (word == _LastAmbiguousWord)
    {
        std::string list = "Matching commands:\n";
        for (const std::string &candidate : candidates)
            list += ' ' + candidate;
        log.displayLine("%s", list.c_str());
    }
    _LastAmbiguousWord = word;
    return word;
}

} // namespace KVMISC
