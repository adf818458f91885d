#pragma once

#include "wyx/misc/types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

class IStream;

/// An interned text; null is the empty text. Being an address, its order changes from run to run and must never reach
/// a file.
using TStringId = const std::string *;

/// Keeps one copy of each distinct text for its own lifetime. Any number of threads may use it at once.
class CStringIdMap
{
public:
    CStringIdMap();
    ~CStringIdMap();

    static std::unique_ptr<CStringIdMap> create();

    TStringId map(std::string_view text);
    static const std::string &textOf(TStringId stringId);

    /// The stream holds the text.
    void serial(IStream &stream, TStringId &stringId);

private:
    struct CTexts;
    std::unique_ptr<CTexts> _Texts;
};

/// The map that the whole process shares.
CStringIdMap &GlobalStringIdMap();

using TStaticStringId = uint32;

/// Numbers texts consecutively, from the empty text as 0, and can freeze them into one compact block.
class CStaticStringMapper
{
public:
    CStaticStringMapper() { clear(); }
    CStaticStringMapper(const CStaticStringMapper &) = delete;
    CStaticStringMapper &operator=(const CStaticStringMapper &) = delete;

    /// Neither may be called while compressed.
    TStaticStringId add(std::string_view text);
    bool isAdded(std::string_view text) const;

    size_t size() const { return _IdToStr.size(); }

    /// Null for an unknown identifier. The pointer lasts until the mapper changes form or is cleared.
    const char *get(TStaticStringId stringId) const;

    /// Each does nothing when the mapper is in that form already.
    void memoryCompress();
    void memoryUncompress();

    void clear();

    /// The stream holds the texts.
    void serial(IStream &stream, TStaticStringId &stringId);
    void serial(IStream &stream, std::vector<TStaticStringId> &stringIds);

private:
    std::string textOrEmpty(TStaticStringId stringId) const;

    std::map<std::string, TStaticStringId, std::less<>> _IdsByText;
    std::vector<char> _TextPool;
    /// Points into _TextPool while compressed, and at the keys of _IdsByText otherwise.
    std::vector<const char *> _IdToStr;
    bool _MemoryCompressed = false;
};

} // namespace KVMISC
