#include "command_line.h"

#include "wyx/misc/text/string_utils.h"

#include <utility>

namespace KVMISC
{

namespace
{

constexpr std::string_view EscapedInQuotes = "\"\\";
constexpr std::string_view EscapedOutsideQuotes = "\"\\;";

class CCommandLineParser
{
public:
    CCommandLineParser(std::string_view line, const std::set<std::string> &rawCommands)
        : _Line(line), _RawCommands(rawCommands)
    {
    }

    CParsedLine parse() &&
    {
        for (skipBlanks(); !atEnd(); skipBlanks())
        {
            addWord(atSpecial('"') ? readQuotedWord() : readPlainWord());
            if (atSpecial(';'))
            {
                endCommand();
                _CommandStart = ++_Position;
            }
        }
        endCommand();
        return std::move(_Result);
    }

private:
    bool atEnd() const { return _Position == _Line.size() || !_Result.Error.empty(); }
    bool atSpecial(char character) const { return _Parsing && !atEnd() && _Line[_Position] == character; }
    bool atBlank() const { return !atEnd() && std::string_view(" \t\n\r").find(_Line[_Position]) != _Line.npos; }

    void skipBlanks()
    {
        while (atBlank())
            ++_Position;
    }

    std::string readQuotedWord()
    {
        std::string word;
        ++_Position;
        while (!atEnd() && !atSpecial('"'))
            readCharacter(word, EscapedInQuotes);

        if (!atEnd())
            ++_Position;
        else if (_Result.Error.empty())
            _Result.Error = "Missing end quote character \"";
        return word;
    }

    std::string readPlainWord()
    {
        std::string word;
        while (!atEnd() && !atBlank() && !atSpecial(';'))
            readCharacter(word, EscapedOutsideQuotes);
        return word;
    }

    /// After a backslash, the characters of `escaped` stand for themselves.
    void readCharacter(std::string &word, std::string_view escaped)
    {
        const bool isEscape = atSpecial('\\');
        _Position += isEscape;
        if (atEnd())
        {
            _Result.Error = "Missing character after the backslash \\ character";
            return;
        }

        const char character = _Line[_Position++];
        if (!isEscape || escaped.find(character) != escaped.npos)
            word += character;
        else if (character == 'n')
            word += '\n';
        else
            _Result.Error = toString("Unknown escape code '\\%c'", character);
    }

    void addWord(std::string word)
    {
        if (word.empty())
            return;
        if (_InCommand)
        {
            _Result.Commands.back().Args.push_back(std::move(word));
            return;
        }
        _InCommand = true;
        _Parsing = !_RawCommands.contains(word);
        _Result.Commands.push_back({std::move(word), {}, {}});
    }

    void endCommand()
    {
        if (std::exchange(_InCommand, false))
            _Result.Commands.back().RawText = _Line.substr(_CommandStart, _Position - _CommandStart);
    }

    std::string_view _Line;
    const std::set<std::string> &_RawCommands;
    size_t _Position = 0;
    size_t _CommandStart = 0;
    bool _InCommand = false;
    bool _Parsing = true;
    CParsedLine _Result;
};

} // namespace

CParsedLine parseCommandLine(std::string_view line, const std::set<std::string> &rawCommands)
{
    return CCommandLineParser(line, rawCommands).parse();
}

} // namespace KVMISC
