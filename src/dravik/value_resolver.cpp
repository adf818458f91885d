#include "value_resolver.h"

#include "report.h"
#include "value_text.h"
#include "wyx/dravik/form.h"
#include "wyx/dravik/form_elm_atom.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/math/eval_num_expr.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <string_view>

using namespace KVMISC;

namespace KVDRAVIK
{
namespace
{

constexpr std::string_view FileNameKeyword = "$filename";

const std::string &replaceLabel(const std::string &text, const CType &type)
{
    const auto found = std::ranges::find(type.Definitions, text, &CTypeDefinition::Label);
    return found == type.Definitions.end() ? text : found->Value;
}

/// "sword12.item" gives 12; a name without digits at its end, or with nothing else, gives 0.
double numberInFileName(const std::string &fileName)
{
    const std::string name = CFile::getBaseName(fileName);
    double number = 0;
    if (const size_t lastOther = name.find_last_not_of("0123456789"); lastOther != std::string::npos)
        fromString(std::string_view(name).substr(lastOther + 1), number);
    return number;
}

size_t findUnescaped(const std::string &text, char wanted, size_t from)
{
    size_t position = text.find(wanted, from);
    while (position != std::string::npos && text[position - 1] == '\\')
        position = text.find(wanted, position + 1);
    return position;
}

} // namespace

/// Gives meaning to the names in a formula: the file's number, the labels of one type, and paths to atoms.
class CValueResolver::CFormula : public CEvalNumExpr
{
public:
    CFormula(CValueResolver &resolver, const CType &type) : _Resolver(resolver), _Type(type) {}

private:
    TError evalValue(const char *name, double &result, uint32 userValue) override
    {
        const uint32 depth = userValue + 1;
        if (name == FileNameKeyword)
        {
            result = numberInFileName(_Resolver._Form.getFilename());
            return ErrNone;
        }

        for (const auto &[label, value] : _Type.Definitions)
            if (equalsNoCase(label, name))
                return depth > MaxDepth || !_Resolver.spend(1, 0, name)
                           ? ErrValueFailed
                           : CFormula(_Resolver, _Type).evalExpression(value.c_str(), result, nullptr, depth);
        return evalNode(name, result, depth);
    }

    /// With '#' in front, asks only whether the atom has a text.
    TError evalNode(const std::string &name, double &result, uint32 depth)
    {
        const bool testsExistence = name.starts_with('#');
        const std::string path = name.substr(testsExistence ? 1 : 0);
        const CFormElm &root = _Resolver._Form.getRootNode();
        const auto found = root.findNodeByName(path, false);
        if (!found || !found->isAtom())
            return ErrUnknownValue;

        std::string text;
        const bool resolved = _Resolver.getValue(text, {found->Entry, found->Node}, path, EvalFormula, nullptr, depth);
        if (_Resolver._Exhausted)
            return ErrValueFailed;
        if (!testsExistence)
            return resolved && root.convertValue(result, text) ? ErrNone : ErrUnknownValue;
        result = resolved && !text.empty() ? 1 : 0;
        return ErrNone;
    }

    CValueResolver &_Resolver;
    const CType &_Type;
};

/// Turns the raw text of one atom into `Result`.
class CValueResolver::CEvaluation
{
public:
    std::string Result;

    CEvaluation(CValueResolver &resolver, const CType &type, const std::string &raw, const std::string &nodeName,
                uint32 depth)
        : _Resolver(resolver), _Type(type), _Text(raw), _NodeName(nodeName), _Depth(depth)
    {
    }

    /// The whole text is one formula.
    bool evaluateNumber()
    {
        _Text = replaceLabel(_Text, _Type);
        double value = 0;
        if (!compute(0, _Text.size(), value))
            return false;
        Result = formulaResultText(value);
        return true;
    }

    /// The text is a row of plain pieces, {formulas}, "paths" and the file name.
    bool evaluateText()
    {
        bool succeeded = true;
        while (succeeded && _Position < _Text.size())
        {
            if (_Text[_Position] == '{')
                succeeded = appendFormula();
            else if (_Text[_Position] == '"')
                succeeded = appendReference();
            else if (isAtFileName())
            {
                succeeded = append(_Resolver._Form.getFilename());
                _Position += FileNameKeyword.size();
            }
            else
                succeeded = appendPlainText();
        }
        return succeeded;
    }

private:
    bool isAtFileName() const { return _Text.compare(_Position, FileNameKeyword.size(), FileNameKeyword) == 0; }

    bool append(const std::string &text)
    {
        if (!_Resolver.spend(0, text.size(), _NodeName))
            return false;
        Result += text;
        return true;
    }

    bool appendPlainText()
    {
        std::string piece;
        while (_Position < _Text.size() && _Text[_Position] != '{' && _Text[_Position] != '"' && !isAtFileName())
        {
            if (_Text[_Position] == '\\' && ++_Position == _Text.size())
                break;
            piece += _Text[_Position++];
        }
        return append(replaceLabel(piece, _Type));
    }

    /// A formula that starts with "$z3" is filled with zeros to three characters.
    bool appendFormula()
    {
        size_t start = _Position + 1;
        const size_t end = findUnescaped(_Text, '}', start);
        if (end == std::string::npos)
            return complain("Missing closing quote", _Text.size());

        int width = 0;
        if (end - start > 2 && _Text.compare(start, 2, "$z") == 0 && _Text[start + 2] >= '0' && _Text[start + 2] <= '9')
        {
            width = _Text[start + 2] - '0';
            start += 3;
        }

        double value = 0;
        if (!compute(start, end, value))
            return false;
        _Position = end + 1;
        return append(formatText("%0*g", width, value));
    }

    bool appendReference()
    {
        const size_t start = _Position + 1;
        const size_t end = findUnescaped(_Text, '"', start);
        if (end == std::string::npos)
            return complain("Missing double quote", _Text.size());

        const std::string path = _Text.substr(start, end - start);
        const auto found = _Resolver._Form.getRootNode().findNodeByName(path, false);
        if (!found)
            return false;
        if (!found->isAtom())
            return complain("Node is not an atom (" + path + ')', start);

        _Position = end + 1;
        // A reference that fails adds nothing, unless the whole value has become too large to compute.
        if (std::string text; _Resolver.getValue(text, {found->Entry, found->Node}, path, EvalFormula, nullptr, _Depth))
            return append(text);
        return !_Resolver._Exhausted;
    }

    bool compute(size_t start, size_t end, double &value)
    {
        sint32 errorPosition = 0;
        const auto error = CFormula(_Resolver, _Type)
                               .evalExpression(_Text.substr(start, end - start).c_str(), value, &errorPosition, _Depth);
        return error == CEvalNumExpr::ErrNone ||
               complain(std::string("Syntax error in expression: ") + CEvalNumExpr::errorText(error),
                        start + errorPosition);
    }

    /// Logs the problem above the text, with a caret under `position`.
    bool complain(const std::string &problem, size_t position) const
    {
        const std::string caret = position < 512 ? std::string(position, '-') + '^' : std::string();
        const std::string subject = "In form (" + _Resolver._Form.getFilename() + ") in node (" + _NodeName + ')';
        return CReporter("CType", "getValue", subject)
            .warning("%s\n%s\n%s", problem.c_str(), _Text.c_str(), caret.c_str());
    }

    CValueResolver &_Resolver;
    const CType &_Type;
    std::string _Text;
    const std::string &_NodeName;
    uint32 _Depth;
    size_t _Position = 0;
};

bool CValueResolver::getValue(std::string &result, const CAtomRef &atom, const std::string &nodeName, TEval evaluate,
                              TWhere *where, uint32 depth)
{
    if (depth > MaxDepth || std::ranges::find(_Pending, atom) != _Pending.end())
        return CReporter("CType", "getDefinition")
            .warning("Recurcive call on the same DFN, look for loop inheritances.");
    if (!spend(1, 0, nodeName))
        return false;
    const CType *type = atom.Entry->getTypePtr();
    if (!type)
        return CReporter("CType", "getValue").warning("The type (%s) is not loaded.", atom.Entry->Filename.c_str());

    TWhere origin = WhereForm;
    result = getRawText(atom, *type, where ? *where : origin);
    if (evaluate == EvalLabels)
        result = replaceLabel(result, *type);
    if (evaluate != EvalFormula)
        return true;

    CEvaluation evaluation(*this, *type, result, nodeName, depth + 1);
    _Pending.push_back(atom);
    const bool isText = type->Type == UType::String || type->Type == UType::Color;
    const bool succeeded = isText ? evaluation.evaluateText() : evaluation.evaluateNumber();
    _Pending.pop_back();
    if (succeeded)
        result = evaluation.Result;
    return succeeded;
}

bool CValueResolver::spend(uint32 evaluations, size_t characters, const std::string &nodeName)
{
    if (_Exhausted)
        return false;
    _Evaluations += evaluations;
    _Characters += characters;
    if (_Evaluations <= MaxEvaluations && _Characters <= MaxTextLength)
        return true;
    _Exhausted = true;
    return CReporter("CType", "getValue", "In form (" + _Form.getFilename() + ") in node (" + nodeName + ')')
        .warning("The value refers to more than %u values or unfolds to more than %zu characters, look for "
                 "references that repeat.",
                 MaxEvaluations, MaxTextLength);
}

std::string CValueResolver::getRawText(const CAtomRef &atom, const CType &type, TWhere &where) const
{
    if (const auto *node = static_cast<const CFormElmAtom *>(atom.Node); node && !node->getRawValue().empty())
    {
        where = &node->getForm() == &_Form ? WhereForm : WhereParentForm;
        return node->getRawValue();
    }
    where = atom.Entry->Default.empty() ? WhereTypeDefault : WhereDfnDefault;
    return where == WhereTypeDefault ? type.Default : atom.Entry->Default;
}

} // namespace KVDRAVIK
