#include "qualified_name.h"

#include "wyx/misc/text/ascii.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace KVMISC
{

namespace
{

constexpr std::string_view Operator = "operator";

bool operatorStartsAt(std::string_view signature, size_t position)
{
    const std::string_view rest = signature.substr(position);
    return rest.starts_with(Operator) && rest.size() > Operator.size() && !isKeywordChar(rest[Operator.size()]) &&
           (position == 0 || !isKeywordChar(signature[position - 1]));
}

/// The length of the character literal that starts at `position`, such as ';' or '\'', or 0 where none starts: a
/// character argument of a template may be a bracket or a separator.
size_t characterLiteralLength(std::string_view text, size_t position)
{
    if (text[position] != '\'')
        return 0;
    const size_t escape = text.substr(position + 1).starts_with('\\') ? 1 : 0;
    const size_t close = text.find('\'', position + 2 + escape);
    return close == std::string_view::npos ? 0 : close - position + 1;
}

/// What lies between the return type and the parameters.
std::string_view findName(std::string_view signature)
{
    size_t start = 0;
    int templateDepth = 0;
    for (size_t position = 0; position < signature.size(); ++position)
    {
        if (const size_t literal = characterLiteralLength(signature, position))
        {
            position += literal - 1;
            continue;
        }
        const char character = signature[position];
        templateDepth += (character == '<') - (character == '>');
        if (templateDepth > 0)
            continue;

        // An operator's own symbol may be a bracket of either kind.
        if (operatorStartsAt(signature, position))
            return signature.substr(start, signature.find('(', position + Operator.size() + 1) - start);
        if (character == '(')
            return signature.substr(start, position - start);
        if (character == ' ')
            start = position + 1;
    }
    return signature;
}

/// The template parameters that g++ lists after the signature, "[with T = float; int N = 3]", as pairs of a name and
/// its argument. Clang names the arguments in the signature itself, and lists nothing to substitute.
std::vector<std::pair<std::string_view, std::string_view>> templateArguments(std::string_view signature)
{
    constexpr std::string_view With = " [with ";
    std::vector<std::pair<std::string_view, std::string_view>> arguments;
    const size_t start = signature.rfind(With);
    if (start == std::string_view::npos || !signature.ends_with(']'))
        return arguments;

    const std::string_view list = signature.substr(start + With.size(), signature.size() - start - With.size() - 1);
    int depth = 0;
    size_t begin = 0;
    for (size_t position = 0; position <= list.size(); ++position)
    {
        if (const size_t literal = position < list.size() ? characterLiteralLength(list, position) : 0)
        {
            position += literal - 1;
            continue;
        }
        const char character = position < list.size() ? list[position] : ';';
        depth += (character == '<' || character == '(' || character == '[' || character == '{') -
                 (character == '>' || character == ')' || character == ']' || character == '}');
        if (character != ';' || depth > 0)
            continue;
        const std::string_view binding = list.substr(begin, position - begin);
        if (const size_t equals = binding.find(" = "); equals != std::string_view::npos)
        {
            // A value parameter comes with its type: "int N".
            const std::string_view parameter = binding.substr(0, equals);
            arguments.emplace_back(parameter.substr(parameter.rfind(' ') + 1), binding.substr(equals + 3));
        }
        begin = std::min(position + 2, list.size());
    }
    return arguments;
}

/// `name` with each template parameter inside its angle brackets replaced by its argument, so that the name is the
/// instance's: "KV3D::CMaker<T>::make" becomes "KV3D::CMaker<float>::make".
std::string substituteArguments(std::string_view name,
                                const std::vector<std::pair<std::string_view, std::string_view>> &arguments)
{
    std::string result;
    int depth = 0;
    for (size_t position = 0; position < name.size();)
    {
        const char character = name[position];
        if (depth > 0 && isKeywordChar(character) && (position == 0 || !isKeywordChar(name[position - 1])))
        {
            size_t end = position;
            while (end < name.size() && isKeywordChar(name[end]))
                ++end;
            const std::string_view word = name.substr(position, end - position);
            const auto argument = std::find_if(arguments.begin(), arguments.end(),
                                               [word](const auto &binding) { return binding.first == word; });
            result += argument == arguments.end() ? word : argument->second;
            position = end;
            continue;
        }
        depth += (character == '<') - (character == '>');
        result += character;
        ++position;
    }
    return result;
}

} // namespace

std::string qualifiedNameOf(std::string_view signature)
{
    constexpr std::string_view UnnamedNamespace = "{anonymous}::";

    // Clang writes a pointer or reference result against the name: "const void *KV3D::CMaker::make(...)".
    std::string_view found = findName(signature);
    while (found.starts_with('*') || found.starts_with('&'))
        found.remove_prefix(1);
    const auto arguments = templateArguments(signature);
    std::string name = arguments.empty() ? std::string(found) : substituteArguments(found, arguments);
    for (size_t position = name.find(UnnamedNamespace); position != std::string::npos;
         position = name.find(UnnamedNamespace, position))
        name.erase(position, UnnamedNamespace.size());
    return name;
}

} // namespace KVMISC
