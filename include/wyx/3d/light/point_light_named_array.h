#pragma once

#include "wyx/3d/light/point_light_named.h"

#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CScene;

/// The static lights of a zone or an instance group, sorted into runs of one animated light and one light-map group.
class CPointLightNamedArray
{
public:
    /// `remap[i]` becomes the place of `lights[i]`. Lights of one run keep their order.
    void build(const std::vector<CPointLightNamed> &lights, std::vector<uint32> &remap);
    void clear();

    const std::vector<CPointLightNamed> &getPointLights() const { return _PointLights; }
    /// For linking lights to models. Their names and groups must stay as they are.
    std::span<CPointLightNamed> getEditablePointLights() { return _PointLights; }

    /// Due when the owner enters a scene, and again after reading.
    void initAnimatedLightIndex(const CScene &scene);
    /// Due each frame, once the scene has been animated.
    void setPointLightFactor(const CScene &scene);

    void serial(IStream &stream);

private:
    struct CPointLightGroup
    {
        std::string AnimatedLight;
        sint32 AnimatedLightIndex = -1;
        uint32 LightGroup = 0;
        uint32 StartId = 0;
        uint32 EndId = 0;

        void serial(IStream &stream);
    };

    void buildGroups();

    std::vector<CPointLightNamed> _PointLights;
    std::vector<CPointLightGroup> _PointLightGroups;
};

} // namespace KV3D
