#pragma once

class CHLSBankTextureInfo;

namespace KV3D
{
class CHLSTextureBank;
}

/// Adds the texture and its variants. Throws Exception, with the bank unchanged, when its parts do not fit together.
void addTextureToBank(const CHLSBankTextureInfo &info, KV3D::CHLSTextureBank &bank);
