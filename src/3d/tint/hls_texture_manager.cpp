/*
 * Merges the named instances of several banks into one list sorted by name, where a texture's id
 * is its index. The manager owns the banks, and the list points into them. Adding a bank can shift
 * the ids found earlier, so they hold only until the next addBank or reset.
 */
#include "wyx/3d/tint/hls_texture_manager.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace KV3D
{

void CHLSTextureManager::reset()
{
    _Instances.clear();
    _BankList.clear();
}

void CHLSTextureManager::addBank(std::unique_ptr<CHLSTextureBank> bank)
{
    _BankList.emplace_back(std::move(bank))->collectInstances(_Instances);
    std::ranges::stable_sort(_Instances, [](const auto *left, const auto *right) { return *left < *right; });
}

sint32 CHLSTextureManager::findTexture(const std::string &name) const
{
    const std::string key = KVMISC::toLower(name);
    // One step back from the upper bound is the last of several equal names which, the sort being
    // stable, comes from the bank added latest. If all names sort after the key, last is -1.
    const auto after = std::ranges::upper_bound(_Instances, std::string_view(key), {},
                                                [](const auto *instance) { return std::string_view(instance->Name); });
    const sint32 last = sint32(after - _Instances.begin()) - 1;
    return last >= 0 && *_Instances[size_t(last)] == key ? last : -1;
}

bool CHLSTextureManager::buildTexture(sint32 textureId, KVMISC::CBitmap &out) const
{
    if (textureId < 0 || size_t(textureId) >= _Instances.size())
        return false;
    _Instances[size_t(textureId)]->buildColorVersion(out);
    return true;
}

const char *CHLSTextureManager::getTextureName(uint32 textureId) const
{
    kvassertAs(textureId < _Instances.size(), "i<_Instances.size()");
    return textureId < _Instances.size() ? _Instances[textureId]->Name : "";
}

} // namespace KV3D
