/*
 * Puts a scene's landscape behind the ULandscape interface, joining a CLandscapeModel with a
 * CZoneManager. World positions reach the manager as unsigned coordinates, converted by the three
 * static toZone functions, and a zone that has come in passes through addLoadedZone, which gives
 * back the name to report. CSceneUser keeps these objects in a CPtrSet, which owns and deletes
 * them.
 */
#pragma once

#include "wyx/3d/landscape/zone_manager.h"
#include "wyx/3d/user/u_landscape.h"

namespace KV3D
{

class CLandscape;
class CLandscapeModel;
class CScene;

/// A landscape model in its scene, with the zone manager that loads its zones.
class CLandscapeUser final : public ULandscape
{
public:
    // The scene must outlive this object, which keeps a bare pointer to it. CSceneUser meets this
    // by declaring its CScene before its set of landscapes: members are destroyed in reverse
    // order, so the landscapes go first.
    explicit CLandscapeUser(CScene *scene);
    /// Waits for the zone loads under way, and deletes the model.
    ~CLandscapeUser() override;

    // Not const, unlike getModel, so a const member such as getZoneName cannot call it on itself.
    CLandscape &getLandscape();
    // Ownership stays here: the pointer dangles once this object is destroyed, and a caller must
    // not delete it.
    CLandscapeModel *getModel() const { return _Model; }

    void setZonePath(const std::string &zonePath) override;
    void loadBankFiles(const std::string &tileBankFile, const std::string &farBankFile) override;
    void flushTiles(KVMISC::IProgressCallback &progress) override;
    void appendSuffixToTileFiles(const std::string &suffix) override;
    void appendSuffixToVegetableDescFiles(const std::string &suffix) override;
    void loadAllZonesAround(const CVector &position, float radius, std::vector<std::string> &zonesAdded) override;
    void loadAllZonesAround(const CVector &position, float radius) override;
    // There is room for one name each way, so a call can report at most one zone added and one
    // removed; refreshAllZonesAround fills lists instead. Default arguments follow the static type
    // of the call, so a default changed only here would not reach callers that hold a ULandscape.
    void refreshZonesAround(const CVector &position, float radius, std::string &zoneAdded, std::string &zoneRemoved,
                            const std::vector<uint16> *validZoneIds = nullptr) override;
    void refreshZonesAround(const CVector &position, float radius) override;
    void refreshAllZonesAround(const CVector &position, float radius, std::vector<std::string> &zonesAdded,
                               std::vector<std::string> &zonesRemoved, KVMISC::IProgressCallback &progress,
                               const std::vector<uint16> *validZoneIds = nullptr) override;
    void getAllZoneLoaded(std::vector<std::string> &zoneNames) const override;
    void refreshAllPatchTiles() override;
    void removeAllZones() override;

    void buildStaticLightTable(KVMISC::CRGBA diffuse, KVMISC::CRGBA ambient, float multiply) override;
    void setPointLightDiffuseColor(KVMISC::CRGBA color) override;
    KVMISC::CRGBA getPointLightDiffuseColor() const override;
    void setUpdateLightingFrequency(float frequency) override;
    void updateLightingAll() override;

    void setTilePass3Enabled(bool on) override;
    bool isTilePass3Enabled() const override;
    void setThreshold(float threshold) override;
    float getThreshold() const override;
    void setTileNear(float distance) override;
    float getTileNear() const override;
    void setTileMaxSubdivision(uint32 subdivision) override;
    uint32 getTileMaxSubdivision() const override;
    void setZoneTileColor(bool monochrome, float factor) override;
    std::string getZoneName(const CVector &position) const override;
    void show() override;
    void hide() override;
    void setRefineCenterAuto(bool on) override;
    bool getRefineCenterAuto() const override;
    void setRefineCenterUser(const CVector &center) override;
    CVector getRefineCenterUser() const override;

    CVector getHeightFieldDeltaZ(float x, float y) const override;
    void setHeightField(const CHeightMap &heightMap) override;
    void enableVegetable(bool on) override;
    void loadVegetableTexture(const std::string &fileName) override;
    void setupVegetableLighting(KVMISC::CRGBA ambient, KVMISC::CRGBA diffuse, const CVector &direction) override;
    void setVegetableWind(const CVector &direction, float frequency, float power, float bendStart) override;
    void setVegetableTime(float time) override;
    void setVegetableFactor(float factor) override;
    float getVegetableFactor() const override;
    void setVegetableDynamicLightColor(KVMISC::CRGBA color) override;
    KVMISC::CRGBA getVegetableDynamicLightColor() const override;

    void setShadowReceiving(bool on) override;
    bool isShadowReceiving() const override;
    void addTileCallback(ITileCallback *callback) override;
    void removeTileCallback(ITileCallback *callback) override;
    bool isTileCallback(ITileCallback *callback) const override;
    void setDepthTestFunction(CMaterial::TZFunc function) override;
    CZone *getZone(uint16 zoneId) override;
    float getSegmentCollision(const CVector &start, const CVector &end) override;

    /// The zone manager's coordinates of a world position, x and −y, and of a radius: truncated toward zero, a
    /// negative value wrapped, one beyond 64 bits saturated and NaN as 0.
    static uint32 toZoneX(const CVector &position);
    // The sign is flipped before the conversion: y = −320.7 gives 320, while y = 5.5 gives −5,
    // which wraps to 4294967291. Any y strictly between −1 and 1 gives 0.
    static uint32 toZoneY(const CVector &position);
    // A radius of 250.9 gives 250. A negative one does not become 0: −1.5 is cut to −1 and wraps
    // to 4294967295, a huge radius.
    static uint32 toZoneRadius(float radius);

private:
    /// Adds a loaded zone and reports its name without extension; nothing for a failed load.
    std::string addLoadedZone(CZoneManagerWork &work, bool checkBinds);

    CScene *_Scene;
    CLandscapeModel *_Model = nullptr;
    // Members outlive the destructor's body, so the manager is still whole while the body waits
    // for its loads.
    CZoneManager _ZoneManager;
};

} // namespace KV3D
