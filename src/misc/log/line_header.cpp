/*
 * Builds the text that goes before a message, from the parts asked for and in the order given.
 * formatPart gives an empty string for a part that the info lacks, and formatLineHeader then
 * leaves out its blank as well.
 */
#include "line_header.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/displayer.h"
#include "wyx/misc/text/string_utils.h"

namespace KVMISC
{

namespace
{

std::string formatPart(const CDisplayInfo &info, THeaderPart part)
{
    switch (part)
    {
    case THeaderPart::Date:
        return info.Date != 0 ? IDisplayer::formatDate(info.Date) : "";
    case THeaderPart::Type:
        return IDisplayer::getLogTypeName(info.LogType);
    case THeaderPart::Thread:
        return info.ThreadId != 0 ? toString("%5x", info.ThreadId) : "";
    case THeaderPart::NarrowThread:
        return info.ThreadId != 0 ? toString("%4x", info.ThreadId) : "";
    case THeaderPart::Process:
        return info.ProcessName;
    case THeaderPart::File:
        return info.SourceFile ? CFile::getFilename(info.SourceFile) : "";
    case THeaderPart::Line:
        // Only -1 means that there is no line; 0 is printed.
        return info.SourceLine != -1 ? toString(info.SourceLine) : "";
    case THeaderPart::Function:
        return info.FunctionName ? info.FunctionName : "";
    }
    return {};
}

} // namespace

std::string formatLineHeader(const CDisplayInfo &info, std::initializer_list<THeaderPart> parts, const char *separator)
{
    std::string header;
    for (const THeaderPart part : parts)
    {
        const std::string text = formatPart(info, part);
        if (!header.empty() && !text.empty())
            header += ' ';
        header += text;
    }
    return header.empty() ? header : header + separator;
}

} // namespace KVMISC
