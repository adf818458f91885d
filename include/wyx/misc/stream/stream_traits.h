#pragma once

// How IStream's templates see the types they are given. Only the streams themselves need this file.

#include "wyx/misc/stream/streamable.h"
#include "wyx/misc/types.h"

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace KVMISC
{

template <class T>
class CCountedPtr;

template <class T, class... Candidates>
concept OneOf = (std::is_same_v<T, Candidates> || ...);

/// The fixed-width values that a binary stream stores as they lie in memory.
template <class T>
concept StreamScalar = OneOf<T, char, uint8, sint8, uint16, sint16, uint32, sint32, uint64, sint64, float, double>;

template <class T>
concept StreamRecord = requires(T &record, IStream &stream) { record.serial(stream); };

/// A record that names itself as `TStoredAsBytes`: its `serial` stores its fields, StreamScalar values all, in the
/// order in which they lie in memory and with no padding between, so that a binary stream takes an array of them in one
/// block. A type derived from it names its base, and so is stored through its own `serial`.
template <class T>
concept StreamRawRecord =
    StreamRecord<T> && std::is_trivially_copyable_v<T> && std::is_same_v<typename T::TStoredAsBytes, T>;

/// A variable of any StreamScalar type.
struct CScalarRef
{
    enum class TKind : uint8
    {
        Character,
        Unsigned,
        Signed,
        Real
    };

    template <StreamScalar T>
    explicit CScalarRef(T &value) : Bytes(reinterpret_cast<uint8 *>(&value)), Size(sizeof(T)), Kind(KindOf<T>)
    {
    }

    template <class T>
    static constexpr TKind KindOf = std::is_same_v<T, char>       ? TKind::Character
                                    : std::is_floating_point_v<T> ? TKind::Real
                                    : std::is_signed_v<T>         ? TKind::Signed
                                                                  : TKind::Unsigned;

    uint8 *Bytes;
    uint8 Size;
    TKind Kind;
};

enum class TPointerOwnership
{
    Raw,
    Unique,
    Counted
};

template <class Pointer>
struct CPointerTraits;

template <class T>
struct CPointerTraits<T *>
{
    using TObject = T;
    static constexpr TPointerOwnership Ownership = TPointerOwnership::Raw;
    static T *get(T *pointer) { return pointer; }
};

template <class T>
struct CPointerTraits<std::unique_ptr<T>>
{
    using TObject = T;
    static constexpr TPointerOwnership Ownership = TPointerOwnership::Unique;
    static T *get(const std::unique_ptr<T> &pointer) { return pointer.get(); }
};

template <class T>
struct CPointerTraits<CCountedPtr<T>>
{
    using TObject = T;
    static constexpr TPointerOwnership Ownership = TPointerOwnership::Counted;
    static T *get(const CCountedPtr<T> &pointer) { return pointer.get(); }
};

template <class T>
concept StreamPointer = requires { typename CPointerTraits<T>::TObject; };

/// An object met through a pointer, its static type forgotten.
struct CPointedObject
{
    void *Address = nullptr;
    const std::type_info *Type = nullptr;
    /// Null when the object is not an IStreamable.
    IStreamable *Streamable = nullptr;
};

/// A pointer variable, its static type forgotten.
class IPointerField
{
public:
    virtual TPointerOwnership getOwnership() const = 0;

    virtual CPointedObject get() const = 0;

    /// False, and nothing changes, when the object is not of the pointer's class.
    virtual bool set(const CPointedObject &object) = 0;

    /// Points to a new default object of the pointer's own class. Plain pointers only.
    virtual void create() = 0;

    virtual void serialObject(IStream &stream) = 0;

    /// A further reference to the object of a counted pointer; null for the other pointers.
    virtual std::shared_ptr<void> retain() const = 0;

protected:
    ~IPointerField() = default;
};

template <StreamPointer Pointer, bool Polymorphic>
class CPointerField final : public IPointerField
{
public:
    explicit CPointerField(Pointer &pointer) : _Pointer(pointer) {}

    TPointerOwnership getOwnership() const override { return TTraits::Ownership; }

    CPointedObject get() const override
    {
        TObject *object = TTraits::get(_Pointer);
        if (!object)
            return {};
        if constexpr (Polymorphic)
            return {dynamic_cast<void *>(object), &typeid(*object), object};
        else if constexpr (std::is_base_of_v<IStreamable, TObject>)
            return {object, &typeid(TObject), object};
        else
            return {object, &typeid(TObject), nullptr};
    }

    bool set(const CPointedObject &object) override
    {
        TObject *typed = nullptr;
        if constexpr (Polymorphic)
            typed = dynamic_cast<TObject *>(object.Streamable);
        else if (object.Type && *object.Type == typeid(TObject))
            typed = static_cast<TObject *>(object.Address);

        if (object.Address && !typed)
            return false;
        _Pointer = Pointer(typed);
        return true;
    }

    void create() override
    {
        if constexpr (!Polymorphic)
            _Pointer = Pointer(new TObject());
    }

    void serialObject(IStream &stream) override
    {
        if constexpr (Polymorphic)
            get().Streamable->serial(stream);
        else
            TTraits::get(_Pointer)->serial(stream);
    }

    std::shared_ptr<void> retain() const override
    {
        if constexpr (TTraits::Ownership == TPointerOwnership::Counted)
            return std::make_shared<Pointer>(_Pointer);
        else
            return nullptr;
    }

private:
    using TTraits = CPointerTraits<Pointer>;
    using TObject = typename TTraits::TObject;

    Pointer &_Pointer;
};

} // namespace KVMISC
