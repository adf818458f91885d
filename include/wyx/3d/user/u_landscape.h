#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

#include <string>
#include <vector>

namespace KVMISC
{
class IProgressCallback;
}

namespace KV3D
{

class CHeightMap;
class CZone;
class ITileCallback;

/// The landscape of one scene: its banks, the zones around a viewer, loaded on the loader's thread, and how it is
/// drawn. Made and deleted by the scene user.
class ULandscape
{
public:
    virtual ~ULandscape() = default;

    /// Kept only; zone files are found by name through the search paths.
    virtual void setZonePath(const std::string &zonePath) = 0;
    /// Needs a landscape without zones. A bank that is not found, does not open or does not read throws, and the
    /// landscape keeps the banks it had.
    virtual void loadBankFiles(const std::string &tileBankFile, const std::string &farBankFile) = 0;
    /// Uploads every tile of the bank, reporting progress before each.
    virtual void flushTiles(KVMISC::IProgressCallback &progress) = 0;
    virtual void appendSuffixToTileFiles(const std::string &suffix) = 0;
    virtual void appendSuffixToVegetableDescFiles(const std::string &suffix) = 0;

    /// Waits until every zone within `radius` is in and those no longer around are out, and lists the names of those
    /// added. A bad bind throws.
    virtual void loadAllZonesAround(const CVector &position, float radius, std::vector<std::string> &zonesAdded) = 0;
    virtual void loadAllZonesAround(const CVector &position, float radius) = 0;
    /// At most one change a call; the names of the zone added and of the one removed, or empty strings.
    virtual void refreshZonesAround(const CVector &position, float radius, std::string &zoneAdded,
                                    std::string &zoneRemoved, const std::vector<uint16> *validZoneIds = nullptr) = 0;
    virtual void refreshZonesAround(const CVector &position, float radius) = 0;
    /// Waits until the zones around are in and those no longer around are out.
    virtual void refreshAllZonesAround(const CVector &position, float radius, std::vector<std::string> &zonesAdded,
                                       std::vector<std::string> &zonesRemoved, KVMISC::IProgressCallback &progress,
                                       const std::vector<uint16> *validZoneIds = nullptr) = 0;
    virtual void getAllZoneLoaded(std::vector<std::string> &zoneNames) const = 0;
    virtual void refreshAllPatchTiles() = 0;
    /// Waits for the loads under way, and empties the landscape.
    virtual void removeAllZones() = 0;

    // Lighting

    virtual void buildStaticLightTable(KVMISC::CRGBA diffuse, KVMISC::CRGBA ambient, float multiply) = 0;
    virtual void setPointLightDiffuseColor(KVMISC::CRGBA color) = 0;
    virtual KVMISC::CRGBA getPointLightDiffuseColor() const = 0;
    /// Negative is 0.
    virtual void setUpdateLightingFrequency(float frequency) = 0;
    virtual void updateLightingAll() = 0;

    // Drawing

    virtual void setTilePass3Enabled(bool on) = 0;
    virtual bool isTilePass3Enabled() const = 0;
    virtual void setThreshold(float threshold) = 0;
    virtual float getThreshold() const = 0;
    virtual void setTileNear(float distance) = 0;
    virtual float getTileNear() const = 0;
    /// At most 4.
    virtual void setTileMaxSubdivision(uint32 subdivision) = 0;
    virtual uint32 getTileMaxSubdivision() const = 0;
    /// For the zones loaded from now on.
    virtual void setZoneTileColor(bool monochrome, float factor) = 0;
    /// The file name of the zone under `position`.
    virtual std::string getZoneName(const CVector &position) const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    /// Refines around the camera, or else around the user's centre.
    virtual void setRefineCenterAuto(bool on) = 0;
    virtual bool getRefineCenterAuto() const = 0;
    virtual void setRefineCenterUser(const CVector &center) = 0;
    virtual CVector getRefineCenterUser() const = 0;

    // Heights and vegetation

    virtual CVector getHeightFieldDeltaZ(float x, float y) const = 0;
    virtual void setHeightField(const CHeightMap &heightMap) = 0;
    virtual void enableVegetable(bool on) = 0;
    virtual void loadVegetableTexture(const std::string &fileName) = 0;
    virtual void setupVegetableLighting(KVMISC::CRGBA ambient, KVMISC::CRGBA diffuse, const CVector &direction) = 0;
    virtual void setVegetableWind(const CVector &direction, float frequency, float power, float bendStart) = 0;
    virtual void setVegetableTime(float time) = 0;
    /// Clamped to [0, 1].
    virtual void setVegetableFactor(float factor) = 0;
    virtual float getVegetableFactor() const = 0;
    virtual void setVegetableDynamicLightColor(KVMISC::CRGBA color) = 0;
    virtual KVMISC::CRGBA getVegetableDynamicLightColor() const = 0;

    // Shadows, callbacks and queries

    virtual void setShadowReceiving(bool on) = 0;
    virtual bool isShadowReceiving() const = 0;
    virtual void addTileCallback(ITileCallback *callback) = 0;
    virtual void removeTileCallback(ITileCallback *callback) = 0;
    virtual bool isTileCallback(ITileCallback *callback) const = 0;
    virtual void setDepthTestFunction(CMaterial::TZFunc function) = 0;
    /// Null for a zone that is not loaded.
    virtual CZone *getZone(uint16 zoneId) = 0;
    /// The fraction of the segment travelled before the ground, 1 when it meets none.
    virtual float getSegmentCollision(const CVector &start, const CVector &end) = 0;
};

} // namespace KV3D
