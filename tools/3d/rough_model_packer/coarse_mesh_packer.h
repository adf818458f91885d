#pragma once

#include "wyx/3d/bake/coarse_mesh_build.h"
#include "wyx/3d/scene/shape.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// One run of the program.
class CCoarseMeshPacker
{
public:
    /// False when an input could not be opened, no listed shape had a coarse level, the textures did not fit or an
    /// output could not be made.
    /// Throws Exception for a bad configuration, and for an input that is missing or damaged.
    bool run(const std::string &configFile);

private:
    struct COutputShape
    {
        std::unique_ptr<KV3D::IShape> Shape;
        std::string FileName;
    };

    void loadShape(const std::string &input, const std::string &output);
    void placeOutputs(const std::vector<std::string> &textureNames);
    void writeShapes();
    void writeTextures(const std::vector<std::string> &fileNames, const std::vector<KVMISC::CBitmap> &images);
    /// The file takes its place only if `write` returns true.
    void writeOutput(const std::string &fileName, const std::function<bool(KVMISC::IStream &)> &write);

    std::vector<COutputShape> _Shapes;
    std::vector<KV3D::CCoarseMeshBuild::CCoarseMeshDesc> _CoarseMeshes;
    /// Where each output named in the configuration is written.
    std::map<std::string, std::string> _Targets;
    bool _Failed = false;
};
