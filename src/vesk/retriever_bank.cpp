/*
 * Keeps a numbered list of retrievers and moves it to and from files. The retrievers either sit
 * inside the bank file or in numbered files of their own, in which case the bank file holds just
 * their count. A whole bank fills its slots while it is read; otherwise reading only allocates
 * slots, which loadRetriever and unloadRetriever fill and empty one by one while
 * _ResidentRetrievers tracks them. A retriever's number is its position, so slots are emptied
 * rather than removed, except at the end of the list.
 */
#include "wyx/vesk/retriever_bank.h"

#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"

using namespace KVMISC;

namespace KVVESK
{

namespace
{

/// Twice the zones that a world can have. A bare count has no bytes behind it to vouch for it.
constexpr uint32 MaxRetrieverCount = 0x20000;

std::string makeFileName(const std::string &prefix, size_t n)
{
    // The prefix "zone" and number 3 give "zone_3.lr".
    return prefix + "_" + std::to_string(n) + ".lr";
}

} // namespace

std::string CRetrieverBank::getRetrieverFileName(uint32 n) const
{
    return makeFileName(_FilePrefix, n);
}

const CLocalRetriever &CRetrieverBank::getRetriever(uint32 n) const
{
    kvassert(n < _Retrievers.size());
    if (n >= _Retrievers.size())
        throw Exception("The bank has no retriever %d", sint32(n));
    return _Retrievers[n];
}

CLocalRetriever &CRetrieverBank::getRetriever(uint32 n)
{
    // Dropping const is legitimate here, since this overload runs on a bank that is not const. The
    // range check stays in one place.
    return const_cast<CLocalRetriever &>(std::as_const(*this).getRetriever(n));
}

uint32 CRetrieverBank::addRetriever(const std::string &fileName)
{
    kvdebug("load retriever file %s", fileName.c_str());
    CLocalRetriever retriever;
    readRecord(fileName, retriever);
    return addRetriever(std::move(retriever));
}

uint32 CRetrieverBank::addRetriever(CLocalRetriever retriever)
{
    // Without this flag the retriever's position tests return false at once.
    retriever._Loaded = true;
    _Retrievers.push_back(std::move(retriever));
    return getRetrieverCount() - 1;
}

void CRetrieverBank::removeLastRetriever()
{
    kvassert(!_Retrievers.empty());
    if (_Retrievers.empty())
        return;
    // The number must be taken before pop_back lowers the count.
    _ResidentRetrievers.erase(getRetrieverCount() - 1);
    _Retrievers.pop_back();
}

void CRetrieverBank::serial(IStream &stream)
{
    if (!stream.isReading())
    {
        stream.serialClassVersion(Version);
        // readBankFile reads this layout back by hand, so both must change together.
        stream.serial(_RetrieversInBankFile);
        if (_RetrieversInBankFile)
            stream.serial(_Retrievers);
        else
            stream.write(getRetrieverCount());
    }
    else if (!_WholeBank)
    {
        readBankFile(stream, true);
        kvinfo("Presetting RetrieverBank '%s', %d retriever slots allocated", _FilePrefix.c_str(), getRetrieverCount());
    }
    else if (!readBankFile(stream, false))
    {
        // A bare count costs nothing to announce, so the search ends where a caller would refuse the bank anyway.
        for (uint32 n = 0; n < getRetrieverCount(); ++n)
        {
            loadFromSearchPath(n);
            if (_AllRequired && !isLoaded(n))
                throw Exception("Can't load retriever %s", getRetrieverFileName(n).c_str());
        }
    }
}

bool CRetrieverBank::readBankFile(IStream &stream, bool countOnly)
{
    // Banks before version 1 have no flag and are taken to hold their retrievers. The order of the
    // operands matters, as the flag may only be read from version 1 on.
    const bool inBankFile = stream.serialClassVersion(Version) < 1 || stream.read<bool>();
    _ResidentRetrievers.clear();
    _Retrievers.clear();
    if (inBankFile && !countOnly)
    {
        // True tells the caller that the retrievers are in place; false, that there are only empty
        // slots.
        _Retrievers = stream.read<std::vector<CLocalRetriever>>();
        return true;
    }

    const uint32 count = stream.read<uint32>();
    stream.checkData(count <= MaxRetrieverCount, "too many retrievers");
    // The slots wait for files of their own, so they are memory that the bank's few bytes ask for.
    stream.claimUnstoredBytes(uint64{count} * sizeof(CLocalRetriever));
    _Retrievers.resize(count);
    return false;
}

void CRetrieverBank::loadFromSearchPath(uint32 n)
{
    const std::string path = CPath::lookup(getRetrieverFileName(n), false);
    // A file that is not found leaves the slot as it is, without a warning; serial decides whether
    // that is an error.
    if (path.empty())
        return;
    try
    {
        readRecord(path, _Retrievers[n]);
    }
    catch (const Exception &exception)
    {
        kvwarning("Couldn't load retriever file '%s', %s", path.c_str(), exception.what());
        // A failed read may have filled part of the retriever, so the slot is emptied.
        _Retrievers[n].clear();
    }
}

void CRetrieverBank::loadWhole(const std::string &pathPrefix)
{
    bool complete = false;
    // The separate files are looked for beside the bank file under the same prefix, not on the
    // search path. Exceptions from them reach the caller, unlike in loadFromSearchPath.
    readFile(pathPrefix + ".rbank", [&](IStream &stream) { complete = readBankFile(stream, false); });
    for (size_t n = 0; !complete && n < _Retrievers.size(); ++n)
        readRecord(makeFileName(pathPrefix, n), _Retrievers[n]);
}

void CRetrieverBank::saveRetrievers(const std::string &directory, const std::string &prefix)
{
    const std::string pathPrefix = CPath::normalizeDirectoryName(directory) + prefix;
    for (size_t n = 0; n < _Retrievers.size(); ++n)
        writeRecord(makeFileName(pathPrefix, n), _Retrievers[n]);
}

void CRetrieverBank::saveSeparate(const std::string &directory, const std::string &prefix, bool withRetrievers)
{
    // The bank file comes last, so that it never announces a retriever that failed to be written.
    if (withRetrievers)
        saveRetrievers(directory, prefix);
    // Must be set before writing, as serial chooses the layout by it. It stays set, so later
    // writes of this bank hold a count too.
    _RetrieversInBankFile = false;
    writeRecord(CPath::normalizeDirectoryName(directory) + prefix + ".rbank", *this);
}

void CRetrieverBank::loadRetriever(uint32 n, IStream &stream)
{
    if (_WholeBank || n >= _Retrievers.size() || isLoaded(n))
    {
        kvwarning("RetrieverBank '%s': retriever %u needs no loading, abandoned", _FilePrefix.c_str(), n);
        return;
    }
    // If the read throws, neither the slot nor the resident set has changed.
    _Retrievers[n] = stream.read<CLocalRetriever>();
    _ResidentRetrievers.insert(n);
}

void CRetrieverBank::unloadRetriever(uint32 n)
{
    if (_WholeBank || !isLoaded(n))
    {
        kvwarning("RetrieverBank '%s': retriever %u needs no unloading, abandoned", _FilePrefix.c_str(), n);
        return;
    }
    // The slot itself stays, so the other retrievers keep their numbers.
    _Retrievers[n].clear();
    _ResidentRetrievers.erase(n);
}

// With 1 and 2 wanted and 2 and 3 resident, 1 is added to `toLoad` and 3 to `toUnload`. Wanted
// numbers beyond the bank are skipped. Neither output is cleared first.
void CRetrieverBank::diff(const std::set<uint32> &wanted, std::set<uint32> &toLoad, std::set<uint32> &toUnload) const
{
    for (const uint32 n : wanted)
    {
        if (n < _Retrievers.size() && !_ResidentRetrievers.contains(n))
            toLoad.insert(n);
    }
    for (const uint32 n : _ResidentRetrievers)
    {
        if (!wanted.contains(n))
            toUnload.insert(n);
    }
}

} // namespace KVVESK
