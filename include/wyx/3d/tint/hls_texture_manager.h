#pragma once

#include "wyx/3d/tint/hls_texture_bank.h"
#include "wyx/misc/types.h"

#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

/// Finds the tinted textures of several banks by name. An identifier is valid until the next bank is added.
class CHLSTextureManager
{
public:
    void reset();

    /// The bank must have been compiled or read.
    void addBank(std::unique_ptr<CHLSTextureBank> bank);

    /// The identifier, or -1. Case is ignored; of equal names, the one added last is found.
    sint32 findTexture(const std::string &name) const;

    /// False, with `out` unchanged, for an unknown identifier.
    bool buildTexture(sint32 textureId, KVMISC::CBitmap &out) const;

    const char *getTextureName(uint32 textureId) const;

private:
    std::vector<std::unique_ptr<CHLSTextureBank>> _BankList;
    /// Sorted by name.
    std::vector<const CHLSTextureBank::CNamedInstance *> _Instances;
};

} // namespace KV3D
