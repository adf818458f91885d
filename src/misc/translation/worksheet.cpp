#include "wyx/misc/translation/worksheet.h"

#include "text_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream_exceptions.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/translation/i18n.h"

#include <algorithm>
#include <set>
#include <string_view>

using namespace KVMISC;

namespace STRING_MANAGER
{

namespace
{

constexpr const char16_t *HashTitle = u"*HASH_VALUE";
constexpr char16_t HashPrefix = u'_';

template <class Predicate>
bool findColumn(const TWorksheet &worksheet, uint32 &colIndex, Predicate acceptsTitle)
{
    if (worksheet.Data.empty())
        return false;
    const TWorksheet::TRow &titles = worksheet.Data.front();
    const auto found = std::ranges::find_if(titles, acceptsTitle);
    if (found != titles.end())
        colIndex = static_cast<uint32>(found - titles.begin());
    return found != titles.end();
}

/// Takes the quoted text off the front of `row`, which begins with the opening quote.
ucstring takeQuotedText(std::u16string_view &row)
{
    ucstring text;
    size_t next = 1;
    while (next < row.size())
    {
        const char16_t unit = row[next++];
        if (unit == '"' && !row.substr(next).starts_with(u'"'))
            break;
        next += unit == '"';
        text.push_back(unit);
    }
    row.remove_prefix(next);
    return text;
}

TWorksheet::TRow splitCells(std::u16string_view row)
{
    TWorksheet::TRow cells(1);
    if (row.starts_with(u'"'))
        cells.front() = takeQuotedText(row);
    for (const char16_t unit : row)
    {
        if (unit == '\t')
            cells.emplace_back();
        else
            cells.back().push_back(unit);
    }
    return cells;
}

bool hasUniqueKeys(const TWorksheet &worksheet)
{
    uint32 keyColumn = 0;
    const auto isKeyTitle = [](std::u16string_view title) { return !title.starts_with(u'*') && title != u"DIFF_CMD"; };
    if (!findColumn(worksheet, keyColumn, isKeyTitle))
        return true;

    std::set<std::u16string_view> keys;
    for (const TWorksheet::TRow &row : worksheet.Data)
        if (!keys.insert(row[keyColumn]).second)
            kvwarning("DT: readExcelSheet : identifier '%s' exist twice", row[keyColumn].toString().c_str());
    return keys.size() == worksheet.Data.size();
}

uint64 hashRow(const TWorksheet::TRow &row, const TWorksheet::TRow &titles)
{
    ucstring content;
    for (size_t column = 0; column < row.size(); ++column)
        if (!titles[column].starts_with(u'*') && !titles[column].starts_with(u"DIFF "))
            content += row[column];
    return CI18N::hashText(content);
}

/// A row that begins with a double quote opens a quoted first cell on reading, the one cell that may hold tabs. A row
/// of one empty cell would be an empty line, which reading skips.
bool needsQuotes(const TWorksheet::TRow &row)
{
    const ucstring &firstCell = row.front();
    return firstCell.starts_with(u'"') || firstCell.find(u'\t') != ucstring::npos ||
           (row.size() == 1 && firstCell.empty());
}

void appendQuoted(ucstring &text, const ucstring &cell)
{
    text.push_back('"');
    for (const char16_t unit : cell)
    {
        if (unit == '"')
            text.push_back('"');
        text.push_back(unit);
    }
    text.push_back('"');
}

size_t formattedSizeLimit(const TWorksheet &worksheet)
{
    size_t size = 0;
    for (const TWorksheet::TRow &row : worksheet.Data)
    {
        for (const ucstring &cell : row)
            size += cell.size() + 2;
        size += 2;
    }
    return size;
}

/// The empty cells that every row needs to reach `colCount`.
size_t paddingCells(const TWorksheet &worksheet, uint32 colCount)
{
    size_t padding = 0;
    for (const TWorksheet::TRow &row : worksheet.Data)
        padding += colCount - std::min<size_t>(row.size(), colCount);
    return padding;
}

/// A short row is padded to the widest one, so a long header over many short rows would unfold a small file into
/// rows times columns cells. A read may add 16 empty cells for each character of its text and for each cell that the
/// worksheet already holds, since a wider sheet appended widens every row before it, or a million if more.
size_t paddingLimit(const ucstring &text, size_t heldCells)
{
    constexpr size_t cellsPerUnit = 16;
    constexpr size_t leastLimit = size_t(1) << 20;
    return std::max(leastLimit, cellsPerUnit * (text.size() + heldCells));
}

} // namespace

void TWorksheet::insertColumn(uint32 colIndex)
{
    kvassert(colIndex <= ColCount);
    if (colIndex > ColCount)
        return;
    for (TRow &row : Data)
        row.emplace(row.begin() + colIndex);
    ++ColCount;
}

void TWorksheet::setRowCount(uint32 rowCount)
{
    Data.resize(rowCount, TRow(ColCount));
}

void TWorksheet::setData(uint32 rowIndex, uint32 colIndex, const ucstring &value)
{
    kvassertMessage(rowIndex < Data.size(), "TWorksheet::setData: bad row index: rowIndex(%u) is out of range (max=%u)",
                    rowIndex, static_cast<uint32>(Data.size()));
    kvassertMessage(colIndex < ColCount,
                    "TWorksheet::setData: bad column index: colIndex(%u) is not less than ColCount(%u) ar rowIndex(%u)",
                    colIndex, ColCount, rowIndex);
    if (rowIndex < Data.size() && colIndex < ColCount)
        Data[rowIndex][colIndex] = value;
}

const ucstring &TWorksheet::getData(uint32 rowIndex, uint32 colIndex) const
{
    static const ucstring noCell;
    kvassertMessage(rowIndex < Data.size(), "TWorksheet::getData: bad row index: rowIndex(%u) is out of range (max=%u)",
                    rowIndex, static_cast<uint32>(Data.size()));
    kvassertMessage(colIndex < ColCount,
                    "TWorksheet::getData: bad column index: colIndex(%u) is not less than ColCount(%u) at rowIndex(%u)",
                    colIndex, ColCount, rowIndex);
    return rowIndex < Data.size() && colIndex < ColCount ? Data[rowIndex][colIndex] : noCell;
}

bool TWorksheet::firstKeyColumn(uint32 &colIndex) const
{
    return findColumn(*this, colIndex, [](const ucstring &title) { return !title.empty() && title.front() != '*'; });
}

bool TWorksheet::columnByTitle(const ucstring &title, uint32 &colIndex) const
{
    return findColumn(*this, colIndex, [&](const ucstring &candidate) { return candidate == title; });
}

bool readExcelSheet(const ucstring &text, TWorksheet &worksheet, bool checkUnique)
{
    if (text.empty())
        return true;

    std::vector<std::u16string_view> rows;
    splitString(text, u"\r\n", rows);
    const size_t firstRow = worksheet.Data.size();
    worksheet.Data.reserve(firstRow + rows.size());

    uint32 widest = 0;
    for (uint32 line = 0; line < rows.size(); ++line)
    {
        const size_t cellCount = worksheet.Data.emplace_back(splitCells(rows[line])).size();
        if (cellCount > widest)
        {
            widest = static_cast<uint32>(cellCount);
            kvdebug("At line %u, numCol changed to %u", line, widest);
        }
    }

    const uint32 colCount = std::max(worksheet.ColCount, widest);
    const size_t heldCells = firstRow * worksheet.ColCount;
    if (const size_t padding = paddingCells(worksheet, colCount); padding > paddingLimit(text, heldCells))
    {
        kvwarning("DT: readExcelSheet : %u columns would take %zu empty cells, refusing the sheet", colCount, padding);
        worksheet.Data.resize(firstRow);
        return false;
    }
    worksheet.ColCount = colCount;
    for (TWorksheet::TRow &row : worksheet.Data)
        row.resize(worksheet.ColCount);
    return !checkUnique || hasUniqueKeys(worksheet);
}

bool loadExcelSheet(const std::string &fileName, TWorksheet &worksheet, bool checkUnique)
{
    if (!textFileOpens(fileName))
    {
        kvdebug("DT: Can't open file [%s]\n", fileName.c_str());
        return false;
    }

    ucstring text;
    try
    {
        CI18N::readTextFile(fileName, text, false, false, false, CI18N::LineFormatCrLf);
    }
    catch (const EStream &error)
    {
        kvwarning("DT: %s", error.what());
        return false;
    }
    return readExcelSheet(text, worksheet, checkUnique);
}

ucstring formatWorksheet(const TWorksheet &worksheet)
{
    ucstring text;
    text.reserve(formattedSizeLimit(worksheet));
    for (const TWorksheet::TRow &row : worksheet.Data)
    {
        const TWorksheet::TRow &titles = worksheet.Data.front();
        for (size_t column = 0; column < row.size(); ++column)
        {
            const ucstring &cell = row[column];
            if (column > 0)
                text.push_back('\t');
            const bool hashed =
                &row != &titles && titles[column].compare(HashTitle) == 0 && !cell.empty() && cell[0] != HashPrefix;
            if (hashed)
                text.push_back(HashPrefix);
            if (column == 0 && !hashed && needsQuotes(row))
                appendQuoted(text, cell);
            else
                text += cell;
        }
        text += "\r\n";
    }
    return text;
}

void rehashWorksheet(TWorksheet &worksheet, bool forceRehash)
{
    if (worksheet.Data.empty())
        return;

    uint32 hashColumn = 0;
    const bool hadHashes = worksheet.columnByTitle(HashTitle, hashColumn);
    if (!hadHashes)
    {
        worksheet.insertColumn(hashColumn);
        worksheet.setData(0, hashColumn, HashTitle);
    }

    for (size_t row = 1; row < worksheet.Data.size(); ++row)
    {
        ucstring &cell = worksheet.Data[row][hashColumn];
        if (forceRehash || !hadHashes)
            CI18N::hashToHexUcString(hashRow(worksheet.Data[row], worksheet.Data.front()), cell);
        else if (cell.starts_with(HashPrefix))
            cell.erase(0, 1);
    }
}

} // namespace STRING_MANAGER
