/*
 * Compares stored class versions and check values with those the program expects, using the same
 * code for reading and writing. A mismatch throws, but for versions only in the directions that
 * two flags shared by all streams refuse.
 */
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <string>

namespace KVMISC
{

bool IStream::_RefuseOlderVersions = false;
bool IStream::_RefuseNewerVersions = true;

void IStream::setVersionException(bool refuseOlder, bool refuseNewer)
{
    _RefuseOlderVersions = refuseOlder;
    _RefuseNewerVersions = refuseNewer;
}

void IStream::getVersionException(bool &refuseOlder, bool &refuseNewer)
{
    refuseOlder = _RefuseOlderVersions;
    refuseNewer = _RefuseNewerVersions;
}

uint32 IStream::serialClassVersion(uint32 currentVersion)
{
    constexpr uint32 LongFormFollows = 255;

    xmlPush("VERSION");
    uint32 version = currentVersion;
    // Versions below 255 take one byte. Version 300 is stored as 255 and then 300 in full, and 255
    // itself also takes the long form.
    auto shortForm = uint8(std::min(version, LongFormFollows));
    serial(shortForm);
    if (shortForm == LongFormFollows)
        serial(version);
    else
        version = shortForm;

    if (version < currentVersion && _RefuseOlderVersions)
        throw EOlderStream(*this);
    if (version > currentVersion && _RefuseNewerVersions)
        throw ENewerStream(*this);
    xmlPop();
    return version;
}

template <class T>
void IStream::serialMagicValue(T expected)
{
    xmlPush("CHECK");
    // Starting from the expected value makes a writing stream store it and pass the comparison
    // below.
    T stored = expected;
    serial(stored);
    if (stored != expected)
        throw EInvalidDataStream(*this);
    xmlPop();
}

void IStream::serialMagicCheck(uint32 value)
{
    serialMagicValue(value);
}

void IStream::serialMagicCheck(sint32 value)
{
    serialMagicValue(value);
}

void IStream::serialMagicCheck(std::string_view value)
{
    serialMagicValue(std::string(value));
}

} // namespace KVMISC
