#pragma once

#include "wyx/3d/tint/hls_color_texture.h"
#include "wyx/misc/types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KV3D
{

/// Colourisable textures and their named variants. A variant costs only its name and three bytes for each mask.
class CHLSTextureBank
{
public:
    class CNamedInstance
    {
    public:
        uint32 NameOffset = 0;
        uint32 ColorTextureId = 0;

        /// Set by `compile` and by reading, and valid until the bank changes. The name is in lower case; the shifts
        /// follow its terminator.
        const char *Name = nullptr;
        const CHLSColorTexture *ColorTexture = nullptr;

        void buildColorVersion(KVMISC::CBitmap &out) const;
        void serial(KVMISC::IStream &stream);

        /// By the bytes of the name.
        bool operator<(const CNamedInstance &other) const { return std::string_view(Name) < other.Name; }
        bool operator<=(const CNamedInstance &other) const { return !(other < *this); }
        bool operator==(std::string_view name) const { return Name == name; }
    };

    CHLSTextureBank() = default;

    /// A copy's instances would point into this bank.
    CHLSTextureBank(const CHLSTextureBank &) = delete;
    CHLSTextureBank &operator=(const CHLSTextureBank &) = delete;

    void reset();

    /// Returns the texture's index.
    uint32 addColorTexture(CHLSColorTexture texture);

    /// Takes one shift for each mask of the texture; otherwise the call is reported and adds nothing.
    void addTextureInstance(const std::string &name, uint32 colorTextureId, std::span<const CHLSDelta> deltas);

    /// Call after the last addition.
    void compile();

    /// Appends the instances, in the order in which they were added.
    void collectInstances(std::vector<const CNamedInstance *> &instances) const;

    /// A bank that was read is ready for use. One that could not be read is empty.
    void serial(KVMISC::IStream &stream);

private:
    void linkInstances();
    bool isConsistent(const CNamedInstance &instance) const;

    std::vector<CHLSColorTexture> _ColorTextures;
    /// For each instance its name, a zero, then hue, lightness and saturation for each mask.
    std::vector<uint8> _InstanceBytes;
    std::vector<CNamedInstance> _InstanceList;
};

} // namespace KV3D
