/*
 * Stacks textures of equal size and format in one column and hands out the UV corners of each.
 * doGenerate builds the stack, whose height is rounded up to a power of two, then releases the
 * members and computes the coordinates. Members come from setTextures or from a stream, and both
 * keep null out of _Textures, on which other methods rely. A group read from a stream gets its
 * coordinates at once: from a height noted in MemberHeights, or else by generating itself.
 */
#include "wyx/3d/texture/texture_grouped.h"

#include "wyx/3d/texture/texture_file.h"
#include "wyx/misc/bitmap/dxtc_block.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/runtime/mutex.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <map>
#include <optional>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using TMembers = std::span<const CTextureGrouped::TMember>;

/// A file may list one picture, or one group, any number of times, so its size is no bound on the stack's.
constexpr uint64 MaxStackedTexels = 1 << 26;

/// By share name, so that a group read from a file need not load its pictures to know their places.
CLockedValue<std::map<std::string, uint32>> MemberHeights;

std::optional<uint32> findMemberHeight(const CTextureGrouped &group)
{
    if (!group.supportSharing())
        return {};
    const auto heights = MemberHeights.access();
    const auto found = heights->find(group.getShareName());
    return found != heights->end() ? std::optional(found->second) : std::nullopt;
}

constexpr CTextureGrouped::TFourUV makeBand(float top, float bottom)
{
    return {{{0, top}, {1, top}, {1, bottom}, {0, bottom}}};
}

/// Generates the members, up to the first that differs.
bool generateAlike(TMembers members)
{
    // all_of goes in order, so members[0] is known not to be null, and is generated, before
    // another member is compared with it.
    const auto isLikeFirst = [&](ITexture *member)
    {
        if (!member)
            return false;
        member->generate();
        return member->getWidth() == members[0]->getWidth() && member->getHeight() == members[0]->getHeight() &&
               member->getPixelFormat() == members[0]->getPixelFormat();
    };
    return std::ranges::all_of(members, isLikeFirst);
}

/// Warns when it does not.
bool stackFits(const ITexture &member, uint32 count)
{
    // Dividing the limit avoids multiplying by count, which must not be 0. For 64 members the
    // bound is 1048576 texels each: 1024 x 1024 fits, 1024 x 1025 does not. A width of 0 counts as
    // 1, so that the height is bounded too.
    if (uint64{std::max(member.getWidth(), 1u)} * member.getHeight() <= MaxStackedTexels / count)
        return true;
    kvwarning("CTextureGrouped : %u textures of %ux%u are too many", count, member.getWidth(), member.getHeight());
    return false;
}

/// A compressed picture is copied by blocks of 4 x 4 texels, which members of other heights would have in common:
/// those are stacked as colours.
bool stacksByBlocks(const ITexture &member)
{
    return !CBitmap::isCompressed(member.getPixelFormat()) || member.getHeight() % DxtcBlockSide == 0;
}

void releaseMembers(TMembers members)
{
    for (ITexture *member : members)
        if (member)
            member->releaseIfReleasable();
}

void warnOfIncompatible(TMembers members)
{
    kvwarning("=======================================================");
    kvwarning("CTextureGrouped : found incompatible textures, that differs by size or format :");
    for (const ITexture *member : members)
    {
        if (member)
            kvwarning("%s", member->supportSharing() ? member->getShareName().c_str() : "");
        else
            kvwarning("NULL Texture found");
    }
    kvwarning("=======================================================");
}

} // namespace

CTextureGrouped::CTextureGrouped()
{
    ITexture::setFilterMode(Linear, LinearNoMipMap);
}

void CTextureGrouped::setTextures(std::span<TMember> textures, bool check)
{
    kvassertAs(!textures.empty(), "nbTex > 0");
    const bool hasNull = std::ranges::any_of(textures, [](const ITexture *member) { return !member; });
    if (check || hasNull)
    {
        // Needed for a null member even without check, since its result leads to the replacement
        // below.
        const bool alike = generateAlike(textures);
        releaseMembers(textures);
        if (!alike)
        {
            warnOfIncompatible(textures);
            // Replaces all members, not just the odd one, and does so in the caller's own array.
            // The new ones share one file name, so they match each other.
            std::ranges::generate(textures, [] { return new CTextureFile("DummyTex"); });
        }
    }
    _Textures.assign(textures.begin(), textures.end());
    // Only a reset: the real values come from computeTexCoords, through doGenerate or
    // refreshTexCoords.
    _TexCoords.assign(textures.size(), {});
    touch();
}

const CTextureGrouped::TFourUV &CTextureGrouped::getTexCoords(sint32 index) const
{
    static constexpr TFourUV FullSquare = makeBand(0, 1);
    const auto count = static_cast<sint32>(_TexCoords.size());
    // The second modulo makes negative indices wrap from the end: with 4 members, -1 gives 3 and 5
    // gives 1. The reference holds until the members are set or read again.
    return count != 0 ? _TexCoords[(index % count + count) % count] : FullSquare;
}

bool CTextureGrouped::supportSharing() const
{
    return std::ranges::all_of(_Textures, [](const ITexture *member) { return member->supportSharing(); });
}

std::string CTextureGrouped::getShareName() const
{
    kvassert(supportSharing());
    std::string name = "groupedTex:";
    // The order counts, since it decides which band a member gets.
    for (const ITexture *member : _Textures)
        name += member->getShareName() + "|";
    return name;
}

void CTextureGrouped::release()
{
    ITexture::release();
    releaseMembers(_Textures);
}

void CTextureGrouped::doGenerate(bool /*async*/)
{
    if (_Textures.empty())
        return makePlaceholder();

    // The others are generated only once the first shows that the stack fits, so that a file that names a large
    // picture many times does not hold it in memory as many times.
    ITexture &first = *_Textures.front();
    first.generate();
    // Read before releaseMembers, after which the member may no longer have a size.
    const uint32 height = first.getHeight();
    if (stackFits(first, getNbTextures()) && generateAlike(_Textures))
    {
        // One answer serves for all members, as generateAlike has found their heights and formats
        // equal.
        const bool byBlocks = stacksByBlocks(first);
        resize(first.getWidth(), nextPowerOf2(height * getNbTextures()), byBlocks ? first.getPixelFormat() : RGBA);
        for (uint32 index = 0; index < getNbTextures(); ++index)
        {
            const auto top = static_cast<sint32>(index * height);
            if (byBlocks)
            {
                blit(_Textures[index].get(), 0, top);
                continue;
            }
            CBitmap colors = *_Textures[index];
            colors.convertToType(RGBA);
            blit(&colors, 0, top);
        }
    }
    else
    {
        makePlaceholder();
    }
    releaseMembers(_Textures);

    // A later group with the same share name finds the height here and can place its corners
    // without generating anything.
    if (supportSharing())
        MemberHeights.access()->insert_or_assign(getShareName(), height);
    computeTexCoords(height);
}

void CTextureGrouped::computeTexCoords(uint32 memberHeight)
{
    const uint32 usedHeight = memberHeight * getNbTextures();
    // Three members 64 high use 192 of 256 rows, so the step is 192 / 256 / 3 = 0.25, and the last
    // quarter stays outside every band.
    const auto step = static_cast<float>(static_cast<double>(usedHeight) / nextPowerOf2(usedHeight) / getNbTextures());
    float top = 0;
    for (TFourUV &corners : _TexCoords)
    {
        corners = makeBand(top, top + step);
        top += step;
    }
}

void CTextureGrouped::refreshTexCoords()
{
    if (const std::optional<uint32> height = findMemberHeight(*this))
        return computeTexCoords(*height);
    // doGenerate computes the coordinates on its way; only these are wanted here, so the pixels
    // are released again.
    doGenerate();
    release();
}

void CTextureGrouped::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    // Reading goes into a local list, so _Textures changes only after the loop has checked each
    // member.
    std::vector<TMember> members = _Textures;
    members.resize(stream.serialCount(members.size(), sizeof(uint64)));
    for (TMember &member : members)
    {
        stream.serialPolymorphicPtr(member);
        stream.checkData(member != nullptr, "a grouped texture lacks a member");
    }
    if (!stream.isReading())
        return;

    claimUnfoldedSize(stream, members);
    _Textures = std::move(members);
    _TexCoords.assign(_Textures.size(), {});
    refreshTexCoords();
    touch();
}

} // namespace KV3D
