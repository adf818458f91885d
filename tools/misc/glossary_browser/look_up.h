#pragma once

#include "wyx/misc/translation/words_dictionary.h"

#include <string>
#include <vector>

namespace GLOSSARY_BROWSER
{

/// What the window shows after a search, in UTF-8.
struct CLookUp
{
    std::vector<std::string> Lines;
    std::string Status;
};

/// `text` is UTF-8. The lines that hold "lvl" come from old-style sheets.
CLookUp lookUp(const KVMISC::CWordsDictionary &dictionary, const std::string &text, bool showOldStyle);

/// Alphabetical, ignoring ASCII case.
void sortLines(std::vector<std::string> &lines);

} // namespace GLOSSARY_BROWSER
