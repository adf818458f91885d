#pragma once

#include "wyx/misc/text/ucstring.h"
#include "wyx/misc/types.h"

#include <string>
#include <vector>

// The tables of the translation tools: cells separated by tabs, rows by CR LF.
namespace STRING_MANAGER
{

using KVMISC::ucstring;

/// Row 0 holds the column titles. Every row has ColCount cells.
struct TWorksheet
{
    using TRow = std::vector<ucstring>;

    std::vector<TRow> Data;
    uint32 ColCount = 0;

    void insertColumn(uint32 colIndex);
    void setRowCount(uint32 rowCount);

    /// An index out of range fails an assertion; nothing is then written, and an empty text is read.
    void setData(uint32 rowIndex, uint32 colIndex, const ucstring &value);
    const ucstring &getData(uint32 rowIndex, uint32 colIndex) const;

    /// The first column whose title is not empty and does not begin with '*'.
    bool firstKeyColumn(uint32 &colIndex) const;
    bool columnByTitle(const ucstring &title, uint32 &colIndex) const;
};

/// Appends the rows of `text`. False when `checkUnique` finds a key twice; the rows stay all the same.
/// False too, with the worksheet as it was, when padding the short rows to the widest would take far more empty cells
/// than the text has characters and the worksheet already has cells.
/// A first cell in double quotes may hold tabs. It loses its quotes, and a doubled quote inside it reads as one.
bool readExcelSheet(const ucstring &text, TWorksheet &worksheet, bool checkUnique = true);

/// The same for a file. False too when the file cannot be read.
bool loadExcelSheet(const std::string &fileName, TWorksheet &worksheet, bool checkUnique = true);

/// Only a first cell that begins with a double quote or holds a tab, or that is the empty only cell of its row, is
/// quoted, so that it reads back as it was; a tab in another cell, or a line end in any, does not survive. Hashes get
/// a leading '_', which keeps spreadsheet programs from taking them for numbers.
ucstring formatWorksheet(const TWorksheet &worksheet);

/// Computes the column "*HASH_VALUE" when it is missing or `forceRehash` is set; otherwise only drops the leading '_'.
void rehashWorksheet(TWorksheet &worksheet, bool forceRehash = false);

} // namespace STRING_MANAGER
