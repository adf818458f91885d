#pragma once

#include "3d/image_lib/dxtc_encoder.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One kind of output.
struct CAlgorithm
{
    enum TContainer
    {
        DDS,
        TGA,
        PNG
    };

    std::string_view Option;
    TContainer Container = DDS;
    /// For TGA and PNG.
    uint32 Depth = 0;

    /// For DDS: the name shown, what to encode, and what the header of a matching file says.
    std::string_view Name{};
    CDxtcEncoder::TAlgorithm Encoding = CDxtcEncoder::DXT1;
    KVMISC::CBitmap::TPixelFormat Format = KVMISC::CBitmap::DonTKnow;

    bool storesAlpha() const
    {
        return (Container == DDS && Encoding != CDxtcEncoder::DXT1) || (Container == PNG && Depth == 16);
    }

    /// Null unless `format` is one of the DXTC formats.
    static const CAlgorithm *forFormat(KVMISC::CBitmap::TPixelFormat format);
};

struct COptions
{
    std::string Input;
    std::string Output;
    /// Null when none was named.
    const CAlgorithm *Algorithm = nullptr;
    bool MipMaps = false;
    uint32 Halvings = 0;

    bool isUserColorPicture() const;
    std::string getUserColorPath() const;
};

/// `arguments` is not empty. Says what is wrong with them when it returns nothing.
std::optional<COptions> parseOptions(const std::vector<std::string> &arguments);

void printHelp();
