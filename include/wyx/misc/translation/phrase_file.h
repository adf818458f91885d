#pragma once

#include "wyx/misc/text/ucstring.h"
#include "wyx/misc/types.h"

#include <string>
#include <vector>

// Translation files made of phrases `label (parameters) { (condition)... label [text] ... }`.
// Parameters and conditions are kept as text and never evaluated.
namespace STRING_MANAGER
{

using KVMISC::ucstring;

struct TPhraseClause
{
    /// May be empty.
    std::string Identifier;
    /// Each in parentheses and followed by a space.
    ucstring Conditions;
    ucstring Text;
    ucstring Comments;
};

struct TPhraseEntry
{
    /// Empty for an entry that holds only comments.
    std::string Identifier;
    ucstring Parameters;
    /// With their markers and line ends.
    ucstring Comments;
    std::vector<TPhraseClause> Clauses;
    uint64 HashValue = 0;
};

/// These append to `phrases`. False after a syntax error or when the list holds a label twice; the whole phrases that
/// were read stay in the list.
bool loadPhraseFile(const std::string &fileName, std::vector<TPhraseEntry> &phrases, bool forceRehash);
bool readPhraseFileFromString(const ucstring &text, const std::string &fileName, std::vector<TPhraseEntry> &phrases,
                              bool forceRehash);

/// `removeDiffComments` removes them from `phrases` too.
ucstring formatPhraseFile(std::vector<TPhraseEntry> &phrases, bool removeDiffComments);

/// Covers everything but the phrase's own label and the comments.
uint64 hashPhrase(const TPhraseEntry &phrase);

/// Puts tabs before every line, and leaves none at the very end.
ucstring indentLines(uint32 tabCount, const ucstring &text);

} // namespace STRING_MANAGER
