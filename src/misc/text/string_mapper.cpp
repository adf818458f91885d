/*
 * Maps texts to small identifiers and back, in two ways. CStringIdMap hands out the address of a
 * stored string under a lock, so equal texts give equal pointers. CStaticStringMapper hands out
 * running numbers, takes no lock itself, and can trade its lookup map for one compact pool of
 * characters; adding needs that map and so belongs to the uncompressed state. Both serialize the
 * text instead of the identifier, which means something in its own mapper alone.
 */
#include "wyx/misc/text/string_mapper.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/mutex.h"
#include "wyx/misc/stream/stream.h"

#include <set>

namespace KVMISC
{

struct CStringIdMap::CTexts
{
    // A set leaves its elements in place when others are added, and nothing here erases one, so
    // the pointers stay valid as long as the map lives. std::less<> lets find take a view without
    // building a string.
    std::set<std::string, std::less<>> Stored;
    CSpinMutex Mutex;
};

CStringIdMap::CStringIdMap() : _Texts(std::make_unique<CTexts>()) {}

// Defined after CTexts, because unique_ptr needs the complete type to delete it.
CStringIdMap::~CStringIdMap() = default;

std::unique_ptr<CStringIdMap> CStringIdMap::create()
{
    return std::make_unique<CStringIdMap>();
}

TStringId CStringIdMap::map(std::string_view text)
{
    // Empty text and the null identifier stand for each other; textOf makes the way back.
    if (text.empty())
        return nullptr;
    // Held over both search and insertion, as another thread could otherwise change the set
    // between them.
    const CScopedLock lock(_Texts->Mutex);
    const auto found = _Texts->Stored.find(text);
    return found != _Texts->Stored.end() ? &*found : &*_Texts->Stored.emplace(text).first;
}

const std::string &CStringIdMap::textOf(TStringId stringId)
{
    static const std::string emptyText;
    return stringId ? *stringId : emptyText;
}

void CStringIdMap::serial(IStream &stream, TStringId &stringId)
{
    std::string text = stream.isReading() ? std::string() : textOf(stringId);
    stream.serial(text);
    if (stream.isReading())
        stringId = map(text);
}

CStringIdMap &GlobalStringIdMap()
{
    // Never destroyed: global objects hold its identifiers to the very end.
    static auto *instance = new CStringIdMap;
    return *instance;
}

TStaticStringId CStaticStringMapper::add(std::string_view text)
{
    kvassert(!_MemoryCompressed);
    memoryUncompress();
    // A known text keeps its old number, since emplace leaves an existing entry alone. A new one
    // gets the next position in _IdToStr.
    const auto [entry, isNew] = _IdsByText.emplace(text, static_cast<TStaticStringId>(_IdToStr.size()));
    if (isNew)
        _IdToStr.push_back(entry->first.c_str());
    return entry->second;
}

bool CStaticStringMapper::isAdded(std::string_view text) const
{
    kvassert(!_MemoryCompressed);
    return _IdsByText.contains(text);
}

const char *CStaticStringMapper::get(TStaticStringId stringId) const
{
    if (_MemoryCompressed)
        kvassert(stringId < _IdToStr.size());
    return stringId < _IdToStr.size() ? _IdToStr[stringId] : nullptr;
}

void CStaticStringMapper::memoryCompress()
{
    if (_MemoryCompressed)
        return;

    // Reserved in full, so that the pool does not move under the pointers.
    size_t poolSize = 0;
    for (const auto &[text, stringId] : _IdsByText)
        poolSize += text.size() + 1;
    _TextPool.reserve(poolSize);

    for (const char *&entry : _IdToStr)
    {
        const std::string_view text = entry;
        // The current end of the pool is where this text will start, so the address is taken
        // before inserting. "" and "ab" fill 1 + 3 = 4 bytes.
        entry = _TextPool.data() + _TextPool.size();
        _TextPool.insert(_TextPool.end(), text.begin(), text.end());
        _TextPool.push_back('\0');
    }
    // Not before the loop is done: until then the table still points into the keys of this map.
    _IdsByText.clear();
    _MemoryCompressed = true;
}

void CStaticStringMapper::memoryUncompress()
{
    if (!_MemoryCompressed)
        return;
    // Each text is copied into a key before the pool is released. The position in the table is the
    // number, so numbers already handed out stay valid.
    for (TStaticStringId stringId = 0; stringId < _IdToStr.size(); ++stringId)
        _IdToStr[stringId] = _IdsByText.emplace(_IdToStr[stringId], stringId).first->first.c_str();
    _TextPool = std::vector<char>();
    _MemoryCompressed = false;
}

void CStaticStringMapper::clear()
{
    _IdsByText.clear();
    _IdToStr.clear();
    _TextPool = std::vector<char>();
    _MemoryCompressed = false;
    // Gives the empty text the number 0. The flag has to be reset before this, as add asserts it.
    add("");
}

std::string CStaticStringMapper::textOrEmpty(TStaticStringId stringId) const
{
    const char *text = get(stringId);
    return text ? text : "";
}

void CStaticStringMapper::serial(IStream &stream, TStaticStringId &stringId)
{
    std::string text = stream.isReading() ? std::string() : textOrEmpty(stringId);
    stream.serial(text);
    if (stream.isReading())
        stringId = add(text);
}

void CStaticStringMapper::serial(IStream &stream, std::vector<TStaticStringId> &stringIds)
{
    std::vector<std::string> texts;
    if (!stream.isReading())
        for (const TStaticStringId stringId : stringIds)
            texts.push_back(textOrEmpty(stringId));
    stream.serialContainer(texts);
    if (stream.isReading())
    {
        stringIds.clear();
        for (const std::string &text : texts)
            stringIds.push_back(add(text));
    }
}

} // namespace KVMISC
