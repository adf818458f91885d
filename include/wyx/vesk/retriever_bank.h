#pragma once

#include "wyx/vesk/local_retriever.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace KVVESK
{

/// Every local retriever of a world: the record of a ".rbank" file. The file holds either the retrievers or only their
/// number, and retriever N is then in a file of its own, PREFIX_N.lr.
class CRetrieverBank
{
public:
    /// A bank that is not whole reads only the number of its retrievers; the global retriever loads them on demand.
    explicit CRetrieverBank(bool wholeBank = true) : _WholeBank(wholeBank) {}

    bool isWholeBank() const { return _WholeBank; }

    /// Of the files that reading and loading on demand look for in the search paths.
    void setFilePrefix(std::string prefix) { _FilePrefix = std::move(prefix); }
    const std::string &getFilePrefix() const { return _FilePrefix; }
    std::string getRetrieverFileName(uint32 n) const;

    /// Whether writing stores the retrievers themselves, as it does by default.
    void setRetrieversInBankFile(bool inBankFile) { _RetrieversInBankFile = inBankFile; }

    uint32 getRetrieverCount() const { return uint32(_Retrievers.size()); }
    const std::vector<CLocalRetriever> &getRetrievers() const { return _Retrievers; }
    bool isLoaded(uint32 n) const { return n < _Retrievers.size() && _Retrievers[n].isLoaded(); }

    /// An index out of range fails an assertion and throws Exception.
    const CLocalRetriever &getRetriever(uint32 n) const;
    CLocalRetriever &getRetriever(uint32 n);

    /// Appends the retriever of exactly that file and returns its index. A failure throws and adds nothing.
    uint32 addRetriever(const std::string &fileName);
    /// Appends a retriever from memory, which then counts as loaded.
    uint32 addRetriever(CLocalRetriever retriever);
    /// Takes back the retriever appended last, for a caller that could not place it. No instance may use it.
    void removeLastRetriever();

    /// Whether reading a whole bank throws at the first separate file that is missing or damaged, for a caller that
    /// cannot use a bank with a gap. By default such a file is logged and leaves its slot empty.
    void setAllRequired(bool required) { _AllRequired = required; }

    /// When a whole bank is read, a separate file that is missing or damaged is logged and leaves its slot empty,
    /// unless all are required.
    void serial(IStream &stream);

    /// Writes each retriever to its own file in `directory`.
    void saveRetrievers(const std::string &directory, const std::string &prefix);
    /// Writes PREFIX.rbank in `directory`, with only the number of the retrievers.
    void saveSeparate(const std::string &directory, const std::string &prefix, bool withRetrievers);
    /// Reads PATHPREFIX.rbank and any separate files beside it, without the search paths. Throws unless all load.
    void loadWhole(const std::string &pathPrefix);

    // Loading on demand. A request that changes nothing is only warned of.

    /// A damaged stream throws and leaves the slot empty.
    void loadRetriever(uint32 n, IStream &stream);
    void unloadRetriever(uint32 n);
    /// Adds to the two sets what it takes to have exactly `wanted` loaded.
    void diff(const std::set<uint32> &wanted, std::set<uint32> &toLoad, std::set<uint32> &toUnload) const;

private:
    static constexpr uint32 Version = 1;

    /// Returns whether the stream held the retrievers; if not, their slots are empty.
    bool readBankFile(IStream &stream, bool countOnly);
    void loadFromSearchPath(uint32 n);

    std::vector<CLocalRetriever> _Retrievers;
    bool _WholeBank;
    std::string _FilePrefix;
    std::set<uint32> _ResidentRetrievers;
    bool _RetrieversInBankFile = true;
    bool _AllRequired = false;
};

} // namespace KVVESK
