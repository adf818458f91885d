/*
 * Serialises pointers so that an object reached through several of them is stored once and shared
 * again when read. A pointer becomes an id: 0 for null, a known id for an object met before, or a
 * new id followed by the object's data. Writing maps addresses to ids and reading maps ids to
 * objects, in a table that is made on first use and lasts until it is reset. A header function per
 * direction tells the common entry point whether the object's data follows.
 */
#include "pointer_table.h"

#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/stream.h"

#include <memory>
#include <string>

namespace KVMISC
{
namespace
{

constexpr const char *WrongClass = "an object is not of the class that its pointer expects";

class CNestingLevel
{
public:
    // The destructor counts down on every way out, so an exception from an object's serial leaves
    // the depth right.
    explicit CNestingLevel(uint32 &depth) : _Depth(depth) { ++_Depth; }
    CNestingLevel(const CNestingLevel &) = delete;
    CNestingLevel &operator=(const CNestingLevel &) = delete;
    ~CNestingLevel() { --_Depth; }

private:
    uint32 &_Depth;
};

void createNamedObject(const IStream &stream, IPointerField &field, const std::string &className)
{
    field.set({});
    std::unique_ptr<IClassable> object(CClassRegistry::create(className));
    auto *streamable = dynamic_cast<IStreamable *>(object.get());
    if (!streamable)
        throw EUnregisteredClass(stream);

    // The cast to void pointer yields the address of the whole object, whichever base it is
    // reached through.
    stream.checkData(field.set({dynamic_cast<void *>(streamable), &typeid(*streamable), streamable}), WrongClass);
    // Until the field has accepted the object, the unique_ptr owns it, so an exception before this
    // point deletes it.
    static_cast<void>(object.release());
}

void recordOwner(CPointerTable::CReadObject &entry, const IPointerField &field)
{
    // Only the first owning pointer is recorded. An entry met through raw pointers stays open for
    // a later owner.
    if (entry.Owner != TPointerOwnership::Raw)
        return;
    entry.Owner = field.getOwnership();
    entry.Reference = field.retain();
}

void pointToKnownObject(const IStream &stream, IPointerField &field, CPointerTable::CReadObject &entry)
{
    const TPointerOwnership ownership = field.getOwnership();
    if (ownership != TPointerOwnership::Raw)
    {
        // A second owner is accepted only when both are Counted.
        const bool shared = ownership == TPointerOwnership::Counted && entry.Owner == TPointerOwnership::Counted;
        // Complete is still false while the object's own data is being read, so an owning pointer
        // met in that data closes a cycle.
        stream.checkData(entry.Complete, "an object owns itself");
        stream.checkData(shared || entry.Owner == TPointerOwnership::Raw, "an object has two owners");
    }
    stream.checkData(field.set(entry.Object), WrongClass);
    recordOwner(entry, field);
}

} // namespace

void IStream::resetPtrTable()
{
    _PtrTable.reset();
    // Ids start at 1 because 0 stands for null.
    _NextPtrId = 1;
    // Called whenever a stream starts on new data, which brings its own allowance.
    _UnstoredBytesClaimed = 0;
}

void IStream::serialPointerField(IPointerField &field, bool polymorphic)
{
    if (!_PtrTable)
        _PtrTable = std::make_unique<CPointerTable>();

    xmlPushBegin(polymorphic ? "POLYPTR" : "PTR");
    xmlSetAttrib("id");
    uint64 id = 0;
    // The id and the class name are written as attributes, so the header has to be done before
    // xmlPushEnd.
    const bool firstOccurrence =
        _Reading ? readPointerHeader(field, polymorphic, id) : writePointerHeader(field, polymorphic);
    xmlPushEnd();

    if (firstOccurrence)
    {
        const CNestingLevel level(_NestingDepth);
        checkData(_NestingDepth <= MaxNestingDepth, "objects are nested too deeply");
        field.serialObject(*this);

        // The object's own serial may have reset the table.
        if (_Reading && _PtrTable)
        {
            if (const auto entry = _PtrTable->Read.find(id); entry != _PtrTable->Read.end())
                entry->second.Complete = true;
        }
    }
    xmlPop();
}

bool IStream::readPointerHeader(IPointerField &field, bool polymorphic, uint64 &id)
{
    serial(id);
    if (id == 0)
    {
        field.set({});
        return false;
    }
    if (const auto known = _PtrTable->Read.find(id); known != _PtrTable->Read.end())
    {
        pointToKnownObject(*this, field, known->second);
        return false;
    }

    if (polymorphic)
    {
        xmlSetAttrib("class");
        createNamedObject(*this, field, read<std::string>());
    }
    else
        field.create();

    // The entry is made before the object's data is read, so that a pointer in that data back to
    // this object finds it.
    CPointerTable::CReadObject &entry = _PtrTable->Read[id];
    entry.Object = field.get();
    recordOwner(entry, field);
    return true;
}

bool IStream::writePointerHeader(const IPointerField &field, bool polymorphic)
{
    const CPointedObject object = field.get();
    if (!object.Address)
    {
        write(uint64(0));
        return false;
    }

    // The next id is used only for a new address: the first object writes 1, and a second pointer
    // to it writes 1 again and returns false, so no data follows.
    const auto [entry, isNew] = _PtrTable->Written.try_emplace(object.Address, _NextPtrId);
    write(uint64(entry->second));
    if (!isNew)
        return false;

    ++_NextPtrId;
    if (polymorphic)
    {
        xmlSetAttrib("class");
        write(object.Streamable->getClassName());
    }
    return true;
}

} // namespace KVMISC
