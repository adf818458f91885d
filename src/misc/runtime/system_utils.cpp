/*
 * Provides clipboard access and stored settings. Settings are read and written under a root key
 * shared by the whole process, so setRootKey has to come before the entries that depend on it.
 */
#include "wyx/misc/runtime/system_utils.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/ucstring.h"
#include "wyx/platform/settings.h"

namespace KVMISC
{

namespace
{

// Being local to the function, the string is built on first use, so initialisers of other static
// objects can use it too.
std::string &rootKey()
{
    static std::string key;
    return key;
}

} // namespace

constinit void *CSystemUtils::_Window = nullptr;
constinit IClipboard *CSystemUtils::_Clipboard = nullptr;

bool CSystemUtils::copyTextToClipboard(const ucstring &text)
{
    // Empty text is refused, and without a clipboard object the call simply fails.
    return !text.empty() && _Clipboard && _Clipboard->setText(text);
}

bool CSystemUtils::pasteTextFromClipboard(ucstring &text)
{
    return _Clipboard && _Clipboard->getText(text);
}

std::string CSystemUtils::getRootKey()
{
    return rootKey();
}

void CSystemUtils::setRootKey(const std::string &key)
{
    rootKey() = key;
}

std::string CSystemUtils::getRegKey(const std::string &entry)
{
    const auto value = KVPLATFORM::readSetting(rootKey(), entry);
    if (!value)
        kvwarning("Can't get the reg key '%s'", entry.c_str());
    // A missing entry and an empty one both return an empty string; only the warning tells them
    // apart.
    return value.value_or("");
}

bool CSystemUtils::setRegKey(const std::string &entry, const std::string &value)
{
    const bool written = KVPLATFORM::writeSetting(rootKey(), entry, value);
    if (!written)
        kvwarning("Can't set the reg key '%s' '%s'", entry.c_str(), value.c_str());
    return written;
}

} // namespace KVMISC
