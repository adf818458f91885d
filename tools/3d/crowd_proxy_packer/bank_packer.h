#pragma once

#include "wyx/3d/character_lod/lod_character_shape_bank.h"
#include "wyx/misc/config/config_file.h"

#include <string>

namespace KV3D
{

class CLodCharacterBuilder;

/// Bakes the character LODs of a configuration into one bank.
class CLodBankPacker
{
public:
    explicit CLodBankPacker(float frameRate) : _FrameRate(frameRate) {}

    /// False when the bank was written without one of its LODs or animations. Throws when it could not be made.
    bool pack(const std::string &pathFile, const std::string &configFile, const std::string &bankFile);

private:
    void addLod(const std::string &name, const KVMISC::CConfigFile::CVar &files);
    void addAnimation(CLodCharacterBuilder &builder, const std::string &fileName);

    float _FrameRate;
    CLodCharacterShapeBank _Bank;
    bool _Complete = true;
};

} // namespace KV3D
