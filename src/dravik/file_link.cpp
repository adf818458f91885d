#include "wyx/dravik/file_link.h"

#include <map>

namespace KVDRAVIK
{
namespace
{

/// Set while the files of a group let go of one another. None of them is freed meanwhile, since the group holds them,
/// and every other file that they lead to is kept from outside the group, so nothing needs weighing.
thread_local bool FreeingGroup = false;

struct CWeighedFile
{
    const CLinkedFile *File = nullptr;
    /// The files of the walk that it refers to.
    std::vector<size_t> Targets;
    /// How many of its counts come from files of the walk.
    sint32 CountedWithin = 0;
    bool KeptFromOutside = false;
};

/// The files that `start` leads to, itself first, each with the references between them.
std::vector<CWeighedFile> walkFrom(const CLinkedFile &start)
{
    std::vector<CWeighedFile> files{{&start}};
    std::map<const CLinkedFile *, size_t> indexOf{{&start, 0}};
    std::vector<const CLinkedFile *> targets;
    for (size_t next = 0; next < files.size(); ++next)
    {
        targets.clear();
        files[next].File->getLinkedFiles(targets);
        for (const CLinkedFile *target : targets)
        {
            if (!target)
                continue;
            const auto [found, added] = indexOf.try_emplace(target, files.size());
            if (added)
                files.push_back({target});
            files[next].Targets.push_back(found->second);
            ++files[found->second].CountedWithin;
        }
    }
    return files;
}

/// Marks the files that a holder outside the walk counts, and all that they lead to.
void markKeptFromOutside(std::vector<CWeighedFile> &files)
{
    std::vector<size_t> kept;
    for (size_t index = 0; index < files.size(); ++index)
        if (files[index].File->StrongCount > files[index].CountedWithin)
        {
            files[index].KeptFromOutside = true;
            kept.push_back(index);
        }
    while (!kept.empty())
    {
        const size_t index = kept.back();
        kept.pop_back();
        for (const size_t target : files[index].Targets)
            if (!std::exchange(files[target].KeptFromOutside, true))
                kept.push_back(target);
    }
}

} // namespace

struct CLinkedFile::CWalk
{
    std::vector<CWeighedFile> Files;
};

CLinkedFile::CLinkedFile(CLinkEdition &edition) : CRefCount(true), _Edition(edition) {}

CLinkedFile::CLinkedFile(const CLinkedFile &other) noexcept : CRefCount(true), _Edition(other._Edition) {}

CLinkedFile::~CLinkedFile() = default;

void CLinkedFile::referenceDropped() const
{
    const uint64 edition = _Edition.load(std::memory_order_relaxed);
    if (FreeingGroup || _LeadsNowhereBackAt == edition)
        return;

    if (!_Walk || _WalkedAt != edition)
    {
        std::vector<CWeighedFile> files = walkFrom(*this);
        // Before this count dropped every file was kept from outside or freed. So only a file that leads back to
        // itself can have lost the last holder outside, together with the files between.
        if (files.front().CountedWithin == 0)
        {
            _LeadsNowhereBackAt = edition;
            _Walk.reset();
            return;
        }
        _Walk = std::make_unique<CWalk>(CWalk{std::move(files)});
        _WalkedAt = edition;
    }
    std::vector<CWeighedFile> &files = _Walk->Files;
    if (StrongCount > files.front().CountedWithin)
        return;
    for (CWeighedFile &file : files)
        file.KeptFromOutside = false;
    markKeptFromOutside(files);
    if (files.front().KeptFromOutside)
        return;

    // Held here, no file of the group goes while they let go of one another; then each goes with its last count.
    std::vector<KVMISC::CCountedPtr<const CLinkedFile>> group;
    for (const CWeighedFile &file : files)
        if (!file.KeptFromOutside)
            group.emplace_back(file.File);
    FreeingGroup = true;
    for (const auto &file : group)
        const_cast<CLinkedFile *>(file.get())->releaseLinks();
    FreeingGroup = false;
}

} // namespace KVDRAVIK
