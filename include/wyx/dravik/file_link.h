#pragma once

#include "wyx/misc/container/smart_ptr.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace KVDRAVIK
{

class CFileLoop;

/// A loaded file that other loaded files may refer to.
///
/// Files that refer to one another in a loop are freed together: none while any of them is still counted from outside
/// the loop, all of them once none is. So a file of a loop may live on with no count, kept by the others.
class CLinkedFile : public KVMISC::CRefCount
{
public:
    CLinkedFile() = default;
    /// A copy is a new file, in no loop.
    CLinkedFile(const CLinkedFile &) noexcept : KVMISC::CRefCount() {}
    CLinkedFile &operator=(const CLinkedFile &) noexcept { return *this; }
    ~CLinkedFile() override;

    /// Appends the files that this one refers to.
    virtual void getLinkedFiles(std::vector<const CLinkedFile *> &files) const = 0;

    bool isInLoopWith(const CLinkedFile &other) const { return _Loop && _Loop == other._Loop; }
    /// Called when a counted reference to this file is copied, which may be given to a file of its loop.
    void noteCountedCopy() const;

    /// The files that a reference from the last of `chain` to `target` puts in one loop, or none. Each file of `chain`
    /// leads to the next. Only the files that `mayLeadBack` accepts are followed.
    static std::vector<const CLinkedFile *> findLoop(std::span<const CLinkedFile *const> chain,
                                                     const CLinkedFile &target,
                                                     const std::function<bool(const CLinkedFile &)> &mayLeadBack);
    /// Makes one loop of `files` and of all the files of the loops that they are in.
    static void joinLoop(std::span<const CLinkedFile *const> files);
    /// Joins the loop that a reference from `holder` to `target` closes, if it closes one.
    static void joinLoopThrough(const CLinkedFile &holder, const CLinkedFile &target);

protected:
    void lastReferenceDropped() const override;
    /// Stops counting the files of its loop that it refers to, which the loop keeps.
    virtual void keepLinksInLoop() const = 0;

private:
    mutable std::shared_ptr<CFileLoop> _Loop;
};

/// A reference from one loaded file to another. It counts its target, unless the two are in one loop, which then keeps
/// the target as long as the holder.
template <class T>
class CFileLink
{
public:
    CFileLink() = default;
    CFileLink(T *target, bool inLoop) : _Target(target), _Keeper(inLoop ? nullptr : target) {}
    /// A copy counts its target: it may be given to a file outside the loop, which the loop would not outlive.
    CFileLink(const CFileLink &other) : _Target(other._Target), _Keeper(other._Target)
    {
        if (_Target)
            _Target->noteCountedCopy();
    }
    CFileLink(CFileLink &&) noexcept = default;
    CFileLink &operator=(const CFileLink &other) { return *this = CFileLink(other); }
    CFileLink &operator=(CFileLink &&) noexcept = default;

    T *get() const { return _Target; }

    /// Stops counting the target once it is in one loop with `holder`.
    void keepInLoopWith(const CLinkedFile &holder) const
    {
        if (_Target && _Target->isInLoopWith(holder))
            _Keeper.release();
    }

private:
    T *_Target = nullptr;
    /// Whether a count is held is not part of the reference's value.
    mutable KVMISC::CCountedPtr<T> _Keeper;
};

} // namespace KVDRAVIK
