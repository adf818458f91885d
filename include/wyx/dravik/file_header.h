#pragma once

#include "wyx/misc/stream/xml_types.h"
#include "wyx/misc/types.h"

#include <string>

namespace KVDRAVIK
{

/// What types, definitions and forms all carry on their root element.
class CFileHeader
{
public:
    enum TState
    {
        Modified,
        Checked
    };

    sint32 VersionMajor = 0;
    sint32 VersionMinor = 0;
    TState State = Modified;
    std::string Comments;
    /// One entry a line.
    std::string Log;

    /// Throws EXmlParsingError for a malformed version or state.
    void read(xmlNodePtr root);
    void write(xmlNodePtr root) const;

    /// Adds an entry with the date and the user's name.
    void appendLog(const std::string &text);
    void setComment(const std::string &text) { Comments = text; }

    /// For display; files spell the states in lower case.
    static const char *stateName(TState state) { return state == Checked ? "Checked" : "Modified"; }
};

} // namespace KVDRAVIK
