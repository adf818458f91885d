#pragma once

#include "wyx/misc/stream/xml_types.h"
#include "wyx/misc/types.h"

#include <string>

namespace KVDRAVIK
{

/// How deep parents and references may go.
inline constexpr uint32 MaxDepth = 100;

/// Reports on behalf of one operation of one class: "(Class::operation) subject : message".
class CReporter
{
public:
    CReporter(const char *className, const char *operation, const std::string &subject = {});

    /// Logs the message. Always false, which is what a query then answers.
    [[gnu::format(printf, 2, 3)]] bool warning(const char *format, ...) const;

    /// Throws EXmlParsingError, which ends the reading of a file.
    [[noreturn, gnu::format(printf, 2, 3)]] void fail(const char *format, ...) const;

    /// Fails unless the root element has that name.
    void requireRootName(xmlNodePtr root, const char *name) const;

private:
    std::string compose(const std::string &message) const;

    std::string _Prefix;
};

int lineOf(xmlNodePtr node);
std::string nameOf(xmlNodePtr node);

} // namespace KVDRAVIK
