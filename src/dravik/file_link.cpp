#include "wyx/dravik/file_link.h"

#include <algorithm>
#include <set>

namespace KVDRAVIK
{

/// The files of one loop. The references between them do not count, so that the loop can end.
class CFileLoop
{
public:
    std::vector<const CLinkedFile *> Files;
    /// Whether a reference copied from one file of the loop to another may count its target.
    bool MayCountWithin = false;
    /// While its counted references are let go, no file of the loop is freed.
    bool Settling = false;
};

CLinkedFile::~CLinkedFile()
{
    if (_Loop)
        std::erase(_Loop->Files, this);
}

namespace
{

std::vector<const CLinkedFile *> linkedFrom(const CLinkedFile &file)
{
    std::vector<const CLinkedFile *> files;
    file.getLinkedFiles(files);
    return files;
}

bool leadsToAny(const CLinkedFile &file, std::span<const CLinkedFile *const> files)
{
    const std::vector<const CLinkedFile *> linked = linkedFrom(file);
    return std::ranges::find_first_of(linked, files) != linked.end();
}

} // namespace

std::vector<const CLinkedFile *> CLinkedFile::findLoop(std::span<const CLinkedFile *const> chain,
                                                       const CLinkedFile &target,
                                                       const std::function<bool(const CLinkedFile &)> &mayLeadBack)
{
    std::vector<const CLinkedFile *> reached;
    std::set<const CLinkedFile *> seen;
    const auto reach = [&](const CLinkedFile *file)
    {
        if (file && mayLeadBack(*file) && seen.insert(file).second)
            reached.push_back(file);
    };
    reach(&target);
    for (size_t next = 0; next < reached.size(); ++next)
        for (const CLinkedFile *file : linkedFrom(*reached[next]))
            reach(file);

    // The loop runs from the first file of the chain that the target leads to, and through every file on the way.
    const auto first = std::ranges::find_if(chain, [&](const CLinkedFile *file) { return seen.contains(file); });
    if (first == chain.end())
        return {};
    std::vector<const CLinkedFile *> loop(first, chain.end());
    for (bool grown = true; grown;)
    {
        grown = false;
        for (const CLinkedFile *file : reached)
            if (std::ranges::find(loop, file) == loop.end() && leadsToAny(*file, loop))
            {
                loop.push_back(file);
                grown = true;
            }
    }
    return loop;
}

void CLinkedFile::joinLoopThrough(const CLinkedFile &holder, const CLinkedFile &target)
{
    const CLinkedFile *const chain[] = {&holder};
    joinLoop(findLoop(chain, target, [](const CLinkedFile &) { return true; }));
}

void CLinkedFile::noteCountedCopy() const
{
    if (_Loop)
        _Loop->MayCountWithin = true;
}

void CLinkedFile::joinLoop(std::span<const CLinkedFile *const> files)
{
    if (files.empty())
        return;
    const std::shared_ptr<CFileLoop> loop = files.front()->_Loop ? files.front()->_Loop : std::make_shared<CFileLoop>();
    for (const CLinkedFile *file : files)
    {
        if (file->_Loop == loop)
            continue;
        if (!file->_Loop)
        {
            file->_Loop = loop;
            loop->Files.push_back(file);
            continue;
        }
        const std::shared_ptr<CFileLoop> joined = file->_Loop;
        loop->MayCountWithin = loop->MayCountWithin || joined->MayCountWithin;
        for (const CLinkedFile *member : joined->Files)
        {
            member->_Loop = loop;
            loop->Files.push_back(member);
        }
        joined->Files.clear();
    }

    // References that were made before their two files were in one loop count still. Held meanwhile, no file of the
    // loop goes while they stop.
    const std::vector<KVMISC::CCountedPtr<const CLinkedFile>> held(loop->Files.begin(), loop->Files.end());
    for (const CLinkedFile *file : loop->Files)
        file->keepLinksInLoop();
}

void CLinkedFile::lastReferenceDropped() const
{
    if (!_Loop)
        return CRefCount::lastReferenceDropped();
    if (_Loop->Settling)
        return;

    // A reference copied between files of the loop counts its target, which only the loop may keep.
    if (_Loop->MayCountWithin)
    {
        const std::shared_ptr<CFileLoop> loop = _Loop;
        loop->Settling = true;
        loop->MayCountWithin = false;
        for (const CLinkedFile *file : loop->Files)
            file->keepLinksInLoop();
        loop->Settling = false;
    }
    if (std::ranges::any_of(_Loop->Files, [](const CLinkedFile *file) { return file->StrongCount > 0; }))
        return;

    // Nothing outside the loop counts any of its files: each is now reached only from the others.
    const std::vector<const CLinkedFile *> files = std::move(_Loop->Files);
    _Loop->Files.clear();
    for (const CLinkedFile *file : files)
        delete file;
}

} // namespace KVDRAVIK
