#include "preprocessor.h"

#include "text_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/translation/i18n.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace KVMISC
{

namespace
{

// A depth and not a list of open files, because a file with an #ifndef guard may well include itself.
constexpr uint32 MaxIncludeDepth = 64;
// Files that include others twice, a few levels deep, would otherwise double the text at each level.
constexpr uint32 MaxIncludedFiles = 4096;
constexpr size_t MaxOutputUnits = size_t{1} << 24;

/// What a file shares with all that it includes.
struct CPreprocessContext
{
    bool ForceUtf8 = false;
    std::set<std::string> DefinedSymbols;
    /// For each open condition, whether its lines are copied.
    std::vector<bool> ConditionStack;
    /// Set from the depth limit, reached through distinct files, until the first file resumes: a chain with two ways
    /// round would double at each level.
    bool Unwinding = false;
    /// The file being read at each depth, by fileIdentity.
    std::vector<std::string> OpenFiles;
    /// The files that stood twice in OpenFiles when the depth limit was reached. Each later inclusion of one of them
    /// would run down to the limit again, so a file that includes itself on every line would take a time and a text
    /// that grow with the square of its length.
    std::set<std::string> CyclicFiles;
    uint32 IncludedFiles = 0;
    ucstring Output;
};

/// One name for each file, however an include spells it.
std::string fileIdentity(const std::string &path)
{
    std::error_code failure;
    const std::filesystem::path found =
        std::filesystem::weakly_canonical(CFile::findOnDisk(path).value_or(path), failure);
    return failure ? path : found.string();
}

class CFilePreprocessor
{
public:
    CFilePreprocessor(std::string name, CPreprocessContext &context, uint32 depth)
        : _Name(std::move(name)), _Context(context), _Depth(depth)
    {
    }

    void run(const std::string &path)
    {
        _Context.OpenFiles.push_back(fileIdentity(path));
        scan(path);
        _Context.OpenFiles.pop_back();
    }

private:
    void scan(const std::string &path)
    {
        ucstring text;
        decodeTextFile(path, text, _Context.ForceUtf8);
        _Position = text.cbegin();
        _End = text.cend();

        appendMarker();
        while (_Position != _End)
        {
            const CI18N::TPosition lineStart = _Position;
            if (accept("#"))
            {
                runDirective();
                continue;
            }
            skipLine();
            if (!isSkipping())
                _Context.Output.append(lineStart, _Position);
        }
    }

    bool isSkipping() const { return !_Context.ConditionStack.empty() && !_Context.ConditionStack.back(); }
    bool accept(std::string_view keyword) { return CI18N::matchKeyword(keyword, _Position, _End); }
    void skipLine() { CI18N::skipToNextLine(_Position, _End, _Line); }
    void skipBlanks() { CI18N::skipBlanks(_Position, _End, nullptr, false); }

    /// The start of every message.
    std::string place() const { return formatText("Preprocess: In file %s(%u) :", _Name.c_str(), _Line); }

    void appendMarker()
    {
        // An included file's last line may lack its line end, and would then take the marker in, a comment too.
        if (!_Context.Output.empty() && _Context.Output.back() != u'\n')
            _Context.Output.push_back(u'\n');
        // The marker has no escapes, and a directory's name must not be able to end it.
        std::string name = _Name;
        std::ranges::replace_if(
            name, [](char byte) { return byte == '"' || byte == '\n'; }, '?');
        _Context.Output.append(ucstring::makeFromUtf8(formatText("#fileline \"%s\" %u\n", name.c_str(), _Line)));
    }

    void finishLine()
    {
        skipLine();
        appendMarker();
    }

    void runDirective()
    {
        if (accept("include"))
            runInclude(false);
        else if (accept("optional"))
            runInclude(true);
        else if (accept("define"))
            runDefine();
        else if (accept("ifdef"))
            openCondition("ifdef", true);
        else if (accept("ifndef"))
            openCondition("ifndef", false);
        else if (accept("endif"))
            closeCondition();
        else
        {
            kvwarning("%s Error unrecognized preprocessor command", place().c_str());
            finishLine();
        }
    }

    void runInclude(bool optional)
    {
        if (isSkipping())
            return;
        skipBlanks();
        ucstring name;
        if (CI18N::parseMarkedString('"', '"', _Position, _End, name, nullptr, false))
            includeFile(name.toUtf8(), optional);
        else
            kvwarning("%s Error parsing %s file command", place().c_str(), optional ? "optional" : "include");
        finishLine();
    }

    void includeFile(const std::string &name, bool optional)
    {
        const std::string path = CFile::fileOpensForRead(name) ? name : CFile::getPath(_Name) + name;
        if (!CFile::fileOpensForRead(path))
        {
            if (optional)
                kvdebug("%s Cannot include optional file '%s'", place().c_str(), name.c_str());
            else
                kvwarning("%s Cannot include file '%s'", place().c_str(), name.c_str());
            return;
        }

        // Once a cycle is known, only its files are refused: the other files of the way down may still be read.
        const bool tooDeep = _Depth >= MaxIncludeDepth;
        _Context.Unwinding = (tooDeep && !markCycle(path)) || (_Context.Unwinding && _Depth > 0);
        if (tooDeep || _Context.Unwinding || _Context.CyclicFiles.contains(fileIdentity(path)))
        {
            kvwarning("%s Includes are nested too deeply, skipping '%s'", place().c_str(), name.c_str());
            return;
        }
        if (_Context.IncludedFiles >= MaxIncludedFiles || _Context.Output.size() >= MaxOutputUnits)
        {
            kvwarning("%s Includes make the text too long, skipping '%s'", place().c_str(), name.c_str());
            return;
        }
        ++_Context.IncludedFiles;
        kvinfo("%s Including %s'%s'", place().c_str(), optional ? "optional " : "", path.c_str());
        // Read as found, never looked up again: the search paths drop the directory and could give another file.
        CFilePreprocessor(path, _Context, _Depth + 1).run(path);
    }

    /// False when every file down to the limit is another one.
    bool markCycle(const std::string &refused)
    {
        std::vector<std::string> files = _Context.OpenFiles;
        files.push_back(fileIdentity(refused));
        std::ranges::sort(files);
        bool found = false;
        for (auto file = files.begin(); (file = std::adjacent_find(file, files.end())) != files.end(); ++file)
        {
            _Context.CyclicFiles.insert(*file);
            found = true;
        }
        return found;
    }

    bool readSymbol(const char *directive, std::string &symbol)
    {
        skipBlanks();
        const bool found = CI18N::parseLabel(_Position, _End, symbol);
        if (!found)
            kvwarning("%s Error parsing #%s command", place().c_str(), directive);
        return found;
    }

    void runDefine()
    {
        if (isSkipping())
            return;
        std::string symbol;
        if (readSymbol("define", symbol) && !_Context.DefinedSymbols.insert(symbol).second)
            kvinfo("%s symbol '%s' already defined", place().c_str(), symbol.c_str());
        finishLine();
    }

    void openCondition(const char *directive, bool wantsDefined)
    {
        if (isSkipping())
        {
            _Context.ConditionStack.push_back(false);
            skipLine();
            return;
        }
        std::string symbol;
        if (readSymbol(directive, symbol))
            _Context.ConditionStack.push_back(_Context.DefinedSymbols.contains(symbol) == wantsDefined);
        finishLine();
    }

    void closeCondition()
    {
        std::vector<bool> &conditions = _Context.ConditionStack;
        const bool wasCopied = !conditions.empty() && conditions.back();
        if (conditions.empty())
            kvwarning("%s Error found '#endif' without matching #if", place().c_str());
        else
            conditions.pop_back();
        skipLine();
        if (!wasCopied && !isSkipping())
            appendMarker();
    }

    const std::string _Name;
    CPreprocessContext &_Context;
    const uint32 _Depth;
    CI18N::TPosition _Position;
    CI18N::TPosition _End;
    uint32 _Line = 1;
};

} // namespace

ucstring preprocessTextFile(const std::string &name, const std::string &path, bool forceUtf8)
{
    CPreprocessContext context;
    context.ForceUtf8 = forceUtf8;
    CFilePreprocessor(name, context, 0).run(path);
    if (!context.ConditionStack.empty())
        kvwarning("Preprocess: Missing %u closing #endif after parsing %s",
                  static_cast<uint32>(context.ConditionStack.size()), name.c_str());
    return std::move(context.Output);
}

} // namespace KVMISC
