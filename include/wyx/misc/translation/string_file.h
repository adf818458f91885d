#pragma once

#include "wyx/misc/text/ucstring.h"
#include "wyx/misc/types.h"

#include <string>
#include <vector>

// Translation files made of entries `label [text]`.
namespace STRING_MANAGER
{

using KVMISC::ucstring;

struct TStringEntry
{
    /// Empty for an entry that holds only comments.
    std::string Identifier;
    ucstring Text;
    /// Read in the special case only, and never written.
    ucstring Text2;
    /// With their markers and line ends.
    ucstring Comments;
    uint64 HashValue = 0;
};

/// Appends the entries of a file; a missing file has none. In the `specialCase` each entry has two texts.
/// False after a syntax error or when the list holds a label twice; what was read stays in the list.
bool loadStringFile(const std::string &fileName, std::vector<TStringEntry> &entries, bool forceRehash,
                    char16_t openMark = '[', char16_t closeMark = ']', bool specialCase = false);

/// Also drops the old hash and index lines from the comments of `entries`.
ucstring formatStringFile(std::vector<TStringEntry> &entries, bool removeDiffComments, bool noDiffInfo = false);

/// Finds "HASH_VALUE " followed by 16 hexadecimal digits outside block comments, where an entry set aside keeps its
/// own.
bool readHashComment(const ucstring &comments, uint64 &hash);

/// The number, from 1, of the line that holds `position`.
uint32 countLines(const ucstring &text, ucstring::const_iterator position);

} // namespace STRING_MANAGER
