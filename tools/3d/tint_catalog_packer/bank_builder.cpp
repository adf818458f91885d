/*
 * Turns one texture description into a colour texture with masks and adds it to a bank, followed
 * by its named variants. Everything that can be compared is compared in checkFit before the bank
 * is touched, and the later steps rely on the sizes it has matched.
 */
#include "bank_builder.h"

#include "hls_bank_texture_info.h"
#include "wyx/3d/tint/hls_texture_bank.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace KVMISC;
using namespace KV3D;

namespace
{

constexpr uint32 MaskThreshold = 15;

void checkFit(const CHLSBankTextureInfo &info, const CBitmap &base)
{
    if (base.getPixelFormat() != CBitmap::DXTC5 || base.getSize() == 0)
        throw Exception("The base picture is not a DXT5 picture");
    // The colour texture takes a picture only with its mip maps, whether or not masks follow.
    if (base.getMipMapCount() == 1 && base.getSize() > 1)
        throw Exception("The base picture has no mip maps");
    for (const CHLSBankTextureInfo::CMaskBitmap &mask : info.Masks)
    {
        if (mask.Width != base.getWidth() || mask.Height != base.getHeight())
            throw Exception("A mask does not have the size of the base picture");
        // Asked only when there are masks: without them, an incomplete chain of mip maps passes.
        if (base.getMipMapCount() != base.countMipMapLevels())
            throw Exception("The base picture does not have the mip maps that its masks will have");
    }
    for (const CHLSBankTextureInfo::CInstance &instance : info.Instances)
        if (instance.Shifts.size() != info.Masks.size())
            throw Exception("Instance %s does not have one shift for each mask", instance.Name.c_str());
}

CHLSDelta toDelta(const CHLSBankTextureInfo::CShift &shift)
{
    // Rounds down, not towards zero: 0.5 gives 63.5 and then 63, while -0.5 gives -64. The clamp
    // keeps the result within a sint8.
    const auto toSteps = [](float fraction) { return sint8(floorToInt(std::clamp(fraction * 127, -127.f, 127.f))); };
    // The second fmod is for hues just below 0, where adding 360 can round to 360 itself; it
    // brings them back to 0. A hue of -90 becomes 270, which is step 192 of 256.
    const float degrees = std::fmod(std::fmod(shift.Hue, 360.f) + 360, 360.f);
    return {uint8(floorToInt(degrees * 256 / 360)), toSteps(shift.Lightness), toSteps(shift.Saturation)};
}

} // namespace

void addTextureToBank(const CHLSBankTextureInfo &info, CHLSTextureBank &bank)
{
    CBitmap bitmap;
    info.Base.buildBitmap(bitmap);
    checkFit(info, bitmap);

    CHLSColorTexture texture;
    texture.setBitmap(bitmap);
    for (const CHLSBankTextureInfo::CMaskBitmap &mask : info.Masks)
    {
        mask.buildBitmap(bitmap);
        texture.addMask(bitmap, MaskThreshold);
    }

    const uint32 textureId = bank.addColorTexture(std::move(texture));
    // One buffer serves all the instances. The transform writes as many deltas as an instance has
    // shifts, which checkFit has found equal to the number of masks.
    std::vector<CHLSDelta> deltas(info.Masks.size());
    for (const CHLSBankTextureInfo::CInstance &instance : info.Instances)
    {
        std::ranges::transform(instance.Shifts, deltas.begin(), toDelta);
        bank.addTextureInstance(instance.Name, textureId, deltas);
    }
}
