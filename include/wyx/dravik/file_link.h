#pragma once

#include "wyx/misc/container/smart_ptr.h"

#include <atomic>
#include <memory>
#include <vector>

namespace KVDRAVIK
{

/// A loaded file that other loaded files refer to with counted pointers.
///
/// Files may refer to one another in a loop, which their counts alone would keep alive for ever. So whenever a count of
/// a file drops and others remain, the files that it leads to are weighed: those that are counted only by one another
/// and by no holder outside them are freed together. A file therefore lives exactly as long as something outside the
/// files that it leads to, or a file reached from such a holder, counts it, however its references were made, copied,
/// moved or taken away.
class CLinkedFile : public KVMISC::CRefCount
{
public:
    /// Counts the changes of the references between the files of one kind, which refer only to files of their kind.
    using CLinkEdition = std::atomic<uint64>;

    /// A copy is a new file, which nothing counts yet.
    CLinkedFile(const CLinkedFile &other) noexcept;
    CLinkedFile &operator=(const CLinkedFile &) noexcept { return *this; }
    ~CLinkedFile() override;

    /// Appends the target of each counted pointer that this file holds to another, once for each pointer; null for an
    /// empty one.
    virtual void getLinkedFiles(std::vector<const CLinkedFile *> &files) const = 0;

    /// Called before a reference to this file, or from a file of its kind, is made or lets go.
    void noteLinkChange() const { _Edition.fetch_add(1, std::memory_order_relaxed); }

protected:
    explicit CLinkedFile(CLinkEdition &edition);

    void referenceDropped() const override;
    /// Empties every counted pointer that this file holds to another. Called only on a file about to be freed.
    virtual void releaseLinks() = 0;

private:
    struct CWalk;

    CLinkEdition &_Edition;
    /// The edition of the references at which this file was found to lead nowhere back to itself.
    mutable uint64 _LeadsNowhereBackAt = 0;
    /// What it leads to, as the references stood at `_WalkedAt`, for a file that leads back to itself.
    mutable std::unique_ptr<CWalk> _Walk;
    mutable uint64 _WalkedAt = 0;
};

/// A counted pointer from one loaded file to another: a `CCountedPtr` whose every change the files' weighing sees.
template <class T>
class CFileLink
{
public:
    CFileLink() = default;
    CFileLink(T *target) : _Target(target) { noteChange(); }
    CFileLink(KVMISC::CCountedPtr<T> target) : _Target(std::move(target)) { noteChange(); }
    CFileLink(const CFileLink &other) : _Target(other._Target) { noteChange(); }
    CFileLink(CFileLink &&other) noexcept : _Target(std::move(other._Target)) { noteChange(); }
    ~CFileLink() { noteChange(); }

    CFileLink &operator=(CFileLink other) noexcept
    {
        if (other._Target != _Target)
        {
            (_Target ? _Target : other._Target)->noteLinkChange();
            _Target = std::move(other._Target);
        }
        return *this;
    }

    void release()
    {
        noteChange();
        _Target.release();
    }

    T *get() const { return _Target.get(); }
    explicit operator bool() const { return _Target.get() != nullptr; }

private:
    void noteChange() const
    {
        if (_Target)
            _Target->noteLinkChange();
    }

    KVMISC::CCountedPtr<T> _Target;
};

} // namespace KVDRAVIK
