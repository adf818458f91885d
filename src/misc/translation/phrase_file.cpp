#include "wyx/misc/translation/phrase_file.h"

#include "entry_syntax.h"

#include <algorithm>
#include <utility>

using namespace KVMISC;

namespace STRING_MANAGER
{

namespace
{

bool readClause(CEntryScanner &scanner, const char *fileName, const TPhraseEntry &phrase, TPhraseClause &clause)
{
    const char *phraseLabel = phrase.Identifier.c_str();
    const auto number = static_cast<uint32>(phrase.Clauses.size() + 1);
    while (scanner.isAt('('))
    {
        ucstring condition;
        if (!scanner.readMarked('(', ')', condition))
        {
            kvwarning("DT: In '%s' line %u: Error parsing conditional expression in phrase %s, clause %u\n", fileName,
                      scanner.line(), phraseLabel, number);
            return false;
        }
        clause.Conditions += "(" + condition + ") ";
        scanner.skipBlanks(&clause.Comments);
    }
    if (scanner.atEnd())
    {
        kvwarning("DT: in '%s': Found end of file in non closed block for phrase %s\n", fileName, phraseLabel);
        return false;
    }

    scanner.readLabel(clause.Identifier);
    scanner.skipBlanks(&clause.Comments);
    if (scanner.readMarked('[', ']', clause.Text))
        return true;
    kvwarning("DT: in '%s' line %u: Error reading text for clause %u (%s) in  phrase %s\n", fileName, scanner.line(),
              number, clause.Identifier.c_str(), phraseLabel);
    return false;
}

/// Reads from after the opening brace to after the closing one.
bool readBlock(CEntryScanner &scanner, const char *fileName, TPhraseEntry &phrase)
{
    while (!scanner.atEnd())
    {
        TPhraseClause clause;
        scanner.skipBlanks(&clause.Comments);
        if (scanner.atEnd())
        {
            kvwarning("DT: Found end of file in non closed block for phrase %s\n", phrase.Identifier.c_str());
            return false;
        }
        if (scanner.isAt('}'))
            break;
        if (!readClause(scanner, fileName, phrase, clause))
            return false;
        phrase.Clauses.push_back(std::move(clause));
    }

    if (scanner.accept('}'))
        return true;
    kvwarning("DT: in '%s' line %u: Missing block closing tag '}' in phrase %s\n", fileName, scanner.line(),
              phrase.Identifier.c_str());
    return false;
}

bool readPhrase(CEntryScanner &scanner, const char *fileName, const std::string &lastLabel, TPhraseEntry &phrase)
{
    if (!scanner.readLabel(phrase.Identifier))
    {
        kvwarning("DT: In '%s' line %u: Error parsing phrase identifier after %s\n", fileName, scanner.line(),
                  lastLabel.c_str());
        return false;
    }

    scanner.skipBlanks(&phrase.Comments);
    if (!scanner.readMarked('(', ')', phrase.Parameters))
    {
        kvwarning("DT: in '%s', line %u: Error parsing parameter list for phrase %s\n", fileName, scanner.line(),
                  phrase.Identifier.c_str());
        return false;
    }

    scanner.skipBlanks(&phrase.Comments);
    if (!scanner.accept('{'))
    {
        kvwarning("DT: In '%s', line %u: Error parsing block opening '{' in phase %s\n", fileName, scanner.line(),
                  phrase.Identifier.c_str());
        return false;
    }
    return readBlock(scanner, fileName, phrase);
}

void settleHash(TPhraseEntry &phrase, bool forceRehash)
{
    if (forceRehash)
        phrase.Comments.resize(
            std::min(findOutsideBlockComments(phrase.Comments, u"// HASH_VALUE"), phrase.Comments.size()));
    if (forceRehash || !readHashComment(phrase.Comments, phrase.HashValue))
        phrase.HashValue = hashPhrase(phrase);
}

/// Escapes what stands inside the conditions. Wherever they are cut, they read back as the same text.
ucstring escapeConditions(const ucstring &conditions)
{
    if (!conditions.starts_with(u'(') || !conditions.ends_with(u") "))
        return conditions;

    ucstring escaped;
    for (size_t open = 0; open < conditions.size();)
    {
        const size_t close = std::min(conditions.find(u") (", open), conditions.size() - 2);
        escaped += CI18N::buildMarkedString('(', ')', conditions.substr(open + 1, close - open - 1)) + " ";
        open = close + 2;
    }
    return escaped;
}

ucstring formatClause(const TPhraseClause &clause)
{
    ucstring text = indentComments(1, clause.Comments);
    if (!clause.Conditions.empty())
        text += indentLines(1, escapeConditions(clause.Conditions)) + "\r\n";
    return text + "\t\t" + clause.Identifier + "\t" + formatBracketedText(clause.Text, "\r\n\t\t\t") + "\r\n\r\n";
}

ucstring formatPhrase(const TPhraseEntry &phrase)
{
    ucstring text;
    if (uint64 stored = 0; !readHashComment(phrase.Comments, stored))
        text += formatHashComment(phrase.HashValue);
    text += phrase.Identifier + " " + CI18N::buildMarkedString('(', ')', phrase.Parameters) + "\r\n{\r\n";
    for (const TPhraseClause &clause : phrase.Clauses)
        text += formatClause(clause);
    return text + "}";
}

} // namespace

bool loadPhraseFile(const std::string &fileName, std::vector<TPhraseEntry> &phrases, bool forceRehash)
{
    return readPhraseFileFromString(readEntryFile(fileName), fileName, phrases, forceRehash);
}

bool readPhraseFileFromString(const ucstring &text, const std::string &fileName, std::vector<TPhraseEntry> &phrases,
                              bool forceRehash)
{
    std::string lastLabel = "nothing";
    for (CEntryScanner scanner(text); !scanner.atEnd();)
    {
        TPhraseEntry phrase;
        scanner.skipBlanks(&phrase.Comments);
        if (scanner.atEnd())
        {
            if (!phrase.Comments.empty())
                phrases.push_back(std::move(phrase));
            break;
        }
        if (scanner.skipFileLine())
            continue;

        if (!readPhrase(scanner, fileName.c_str(), lastLabel, phrase))
            return false;
        settleHash(phrase, forceRehash);
        lastLabel = phrase.Identifier;
        phrases.push_back(std::move(phrase));
    }
    return hasUniqueLabels(phrases, "readPhraseFile");
}

ucstring formatPhraseFile(std::vector<TPhraseEntry> &phrases, bool removeDiffComments)
{
    ucstring text;
    for (TPhraseEntry &phrase : phrases)
    {
        if (removeDiffComments)
            phrase.Comments = dropCommentLines(phrase.Comments, {DiffMarker});
        text += phrase.Comments;
        if (!phrase.Identifier.empty() || !phrase.Clauses.empty())
            text += formatPhrase(phrase);
        text += "\r\n\r\n";
    }
    return text;
}

uint64 hashPhrase(const TPhraseEntry &phrase)
{
    ucstring content = phrase.Parameters;
    for (const TPhraseClause &clause : phrase.Clauses)
        content += clause.Conditions + clause.Identifier + clause.Text;
    return CI18N::hashText(content);
}

ucstring indentLines(uint32 tabCount, const ucstring &text)
{
    ucstring indented(tabCount, u'\t');
    for (const char16_t unit : text)
    {
        indented.push_back(unit);
        if (unit == '\n')
            indented.append(tabCount, u'\t');
    }
    while (indented.ends_with(u'\t'))
        indented.pop_back();
    return indented;
}

} // namespace STRING_MANAGER
