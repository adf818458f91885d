#pragma once

#include "wyx/misc/container/smart_ptr.h"

#include <atomic>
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
    CLinkedFile() : CRefCount(true) {}
    /// A copy is a new file, which nothing counts yet.
    CLinkedFile(const CLinkedFile &) noexcept : CRefCount(true) {}
    CLinkedFile &operator=(const CLinkedFile &) noexcept { return *this; }

    /// Appends the target of each counted pointer that this file holds to another, once for each pointer; null for an
    /// empty one.
    virtual void getLinkedFiles(std::vector<const CLinkedFile *> &files) const = 0;

    /// Counts the changes of every reference between files, each counted before it lets go of its target.
    static void noteLinkChange() { _LinkEdition.fetch_add(1, std::memory_order_relaxed); }

protected:
    void referenceDropped() const override;
    /// Empties every counted pointer that this file holds to another. Called only on a file about to be freed.
    virtual void releaseLinks() = 0;

private:
    static inline std::atomic<uint64> _LinkEdition = 1;
    /// The edition of the references at which this file was found to lead nowhere back to itself.
    mutable uint64 _LeadsNowhereBackAt = 0;
};

/// A counted pointer from one loaded file to another: a `CCountedPtr` whose every change the files' weighing sees.
template <class T>
class CFileLink
{
public:
    CFileLink() = default;
    CFileLink(T *target) : _Target(target) { CLinkedFile::noteLinkChange(); }
    CFileLink(KVMISC::CCountedPtr<T> target) : _Target(std::move(target)) { CLinkedFile::noteLinkChange(); }
    CFileLink(const CFileLink &other) : _Target(other._Target) { CLinkedFile::noteLinkChange(); }
    CFileLink(CFileLink &&other) noexcept : _Target(std::move(other._Target)) { CLinkedFile::noteLinkChange(); }
    ~CFileLink() { CLinkedFile::noteLinkChange(); }

    CFileLink &operator=(CFileLink other) noexcept
    {
        CLinkedFile::noteLinkChange();
        _Target = std::move(other._Target);
        return *this;
    }

    void release()
    {
        CLinkedFile::noteLinkChange();
        _Target.release();
    }

    T *get() const { return _Target.get(); }
    explicit operator bool() const { return _Target.get() != nullptr; }

private:
    KVMISC::CCountedPtr<T> _Target;
};

} // namespace KVDRAVIK
