#include "qualified_name.h"

#include "wyx/misc/text/ascii.h"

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

/// What lies between the return type and the parameters.
std::string_view findName(std::string_view signature)
{
    size_t start = 0;
    int templateDepth = 0;
    for (size_t position = 0; position < signature.size(); ++position)
    {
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

} // namespace

std::string qualifiedNameOf(std::string_view signature)
{
    constexpr std::string_view UnnamedNamespace = "{anonymous}::";

    std::string name(findName(signature));
    if (const size_t position = name.find(UnnamedNamespace); position != std::string::npos)
        name.erase(position, UnnamedNamespace.size());
    return name;
}

} // namespace KVMISC
