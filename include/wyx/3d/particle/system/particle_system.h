#pragma once

#include "wyx/3d/particle/system/particle_system_process.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/axis_box.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/vector.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CParticleSystemModel;
class CParticleSystemShape;
class CPSLocated;
class CPSLocatedBindable;
class CPSTargetLocatedBindable;
class CScene;
class IShape;
class UPSSoundProvider;
struct CPSSpawnList;
template <class T>
class CPSAttribMaker;

/// The number of user parameters of a system, each in [0, 1].
inline constexpr uint32 MaxPSUserParam = 4;

/// When a finished system may be deleted.
enum PSDestroyCondition : sint32
{
    PSDestroyNever = 0,
    PSDestroyNoParticles = 1,
    PSDestroyNoParticlesNorEmitters = 2
};

/// When a model animates its system.
enum PSAnimType : sint32
{
    /// Only inside the view pyramid.
    PSAnimOnlyVisible = 0,
    /// Also outside it, while the model is in a visible cluster.
    PSAnimInVisibleClusters = 1,
    /// Always, by the scene's particle-system manager.
    PSAnimAlways = 2,
    LastValue = 3
};

/// Rows of behaviour settings; PSPresetUser means that they were chosen one by one.
enum PSPreset : sint32
{
    PSPresetVisibleOnly = 0,
    PSPresetInCluster = 1,
    PSPresetAlwaysUntilDone = 2,
    PSPresetVisibleUntilDone = 3,
    PSPresetVisibleUntilDoneCulled = 4,
    PSPresetUser = 5,
    PSPresetVisibleRealTimeLife = 6,
    PSPresetAlwaysUntilDoneBounded = 7,
    PSPresetAlwaysRealTimeLife = 8,
    PSPresetVisibleUntilDoneRealTimeLife = 9,
    PSPresetLast = 10
};

/// One running particle system: its processes, the matrices that place it, its level of detail, colours, user
/// parameters and destroy settings. A model feeds it its matrices and the elapsed time every frame and steps it.
///
/// The simulation state below is shared by every system of the process: only one system steps at a time, and
/// the located code uses it only inside the step that set it.
class CParticleSystem : public CRefCount
{
public:
    /// A basis matrix, borrowed from its caller, and what the step derives from it.
    struct CCoordSystemInfo
    {
        const CMatrix *Matrix = nullptr;
        CMatrix InvMatrix;
        /// The translation at the end of the previous animation step.
        CVector PrevPos = CVector::Null;
        /// From the matrix's translation to where the system stood at the end of the integration step being run.
        CVector DeltaPos = CVector::Null;
    };

    /// Kept only while some object uses the user matrix.
    struct CUserCoordSystemInfo
    {
        CCoordSystemInfo CoordSystemInfo;
        CMatrix UserBasisToSystemBasis;
        CMatrix SystemBasisToUserBasis;
        /// As wide as the counts of users it adds: a located may bind more than 65535 objects that use it.
        uint32 NumRef = 0;
    };

    using TGlobalValuesMap = std::map<std::string, float>;
    using TGlobalVectorValuesMap = std::map<std::string, CVector>;

    /// Follows a named global vector value.
    class CGlobalVectorValueHandle
    {
    public:
        const std::string &getName() const;
        const CVector &get() const;
        /// Whether the handle follows a value: a default one does not.
        bool isSet() const { return _Name && _Value; }

    private:
        friend class CParticleSystem;
        const std::string *_Name = nullptr;
        const CVector *_Value = nullptr;
    };

    // Simulation state of the process

    /// Simulated seconds of the current integration step.
    static float EllapsedTime;
    /// 1 over the time simulated by the whole current animation step.
    static float InvTotalEllapsedTime;
    /// Seconds by which ages advance in the current integration step.
    static float RealEllapsedTime;
    /// RealEllapsedTime over EllapsedTime; 0 between steps.
    static float RealTimeRatio;
    static bool InsideSimLoop;
    static bool InsideRemoveLoop;
    /// Whether object names are read back from streams, rather than skipped.
    static bool LoadNames;
    /// The model of the current step, or null.
    static CParticleSystemModel *CurrentModel;
    /// One list of pending particles for each process index.
    static std::vector<std::unique_ptr<CPSSpawnList>> _SpawnLists;
    /// The particles of the located being stepped that die in this step, and each particle's place in that list.
    static std::vector<uint32> _ParticleToRemove;
    static std::vector<sint32> _ParticleRemoveListIndex;
    /// Where the particles created in this step were emitted, before they moved.
    static std::vector<CVector> _SpawnPos;
    static TGlobalValuesMap GlobalValues;
    static TGlobalVectorValuesMap GlobalVectorValues;
    static UPSSoundProvider *SoundProvider;

    CParticleSystem();
    CParticleSystem(const CParticleSystem &) = delete;
    CParticleSystem &operator=(const CParticleSystem &) = delete;
    /// Deletes the processes; weak references then read null.
    virtual ~CParticleSystem();

    // Stepping

    /// One animation step (PSPassSimulate) or one drawing pass. `shape` keeps the processing order; `model` may
    /// be null outside a scene. Asserts a system matrix, and returns after the assertion without one. An animation
    /// step whose `ellapsedTime`, in seconds, is not above 0, or is not a number, does nothing.
    virtual void step(PSPass pass, float ellapsedTime, CParticleSystemShape &shape, CParticleSystemModel *model);
    void stepProcesses(PSPass pass);

    // Matrices and view

    /// Borrowed until the next call; the model sets them every frame.
    void setSysMat(const CMatrix *matrix);
    void setUserMatrix(const CMatrix *matrix);
    void setViewMat(const CMatrix &matrix);
    /// The identity when there is none.
    const CMatrix &getSysMat() const;
    const CMatrix &getInvertedSysMat() const { return _CoordSystemInfo.InvMatrix; }
    /// The user matrix, else the system matrix, else the identity.
    const CMatrix &getUserMatrix() const;
    /// The inverse of `getUserMatrix`.
    const CMatrix &getInvertedUserMatrix() const;
    const CMatrix &getViewMat() const { return _ViewMat; }
    const CMatrix &getInvertedViewMat() const { return _InvertedViewMat; }
    const CCoordSystemInfo &getCoordSystemInfo() const { return _CoordSystemInfo; }
    /// Null while no object uses the user matrix.
    const CUserCoordSystemInfo *getUserCoordSystemInfo() const { return _UserCoordSystemInfo.get(); }

    /// Where the system stood `deltaT` seconds before the end of the integration step, from the matrix's
    /// translation.
    void interpolateFXPosDelta(CVector &dest, float deltaT) const;
    void interpolateUserPosDelta(CVector &dest, float deltaT) const;

    // Users of the user matrix

    void addRefForUserSysCoordInfo(uint32 numRefs = 1);
    void releaseRefForUserSysCoordInfo(uint32 numRefs = 1);
    void matrixModeChanged(CParticleSystemProcess *process, PSMatrixMode oldMode, PSMatrixMode newMode);

    // Distance, level of detail and colour

    float getDistanceToEye() const;
    /// Returns the distance to the eye.
    float updateNearness();
    float getNearness() const { return _Nearness; }
    /// 1 or 2.
    uint32 getCurrentLOD() const;
    /// `dot(position, v) + offset` is a position's depth along the view over the current view distance.
    void getLODVect(CVector &v, float &offset, PSMatrixMode matrixMode) const;
    void updateColor(float distance);
    CRGBA getGlobalColor() const { return _GlobalColor; }
    CRGBA getGlobalColorLighted() const { return _LitGlobalColor; }
    void setLightingColor(CRGBA color) { _LightingColor = color; }
    CRGBA getLightingColor() const { return _LightingColor; }
    void setUserColor(CRGBA color) { _UserColor = color; }
    CRGBA getUserColor() const { return _UserColor; }
    /// Owned; null for none. The colour is the scheme's value at the distance over the view distance, so a scheme
    /// that has no value at an input, one that keeps or combines values, is reported and the former one stays.
    void setColorAttenuationScheme(std::unique_ptr<CPSAttribMaker<CRGBA>> scheme);
    CPSAttribMaker<CRGBA> *getColorAttenuationScheme() const { return _DistanceColorScheme.get(); }

    // Load balancing

    void updateNumWantedTris();
    uint32 getNumWantedTris() const { return _NumWantedTris; }
    float getWantedTrisAtDistance(float distance) const;
    void setTriangleBudget(uint32 numFaces);

    // Box and drawing queries

    void computeBBox(KVMISC::CAxisBox &box);
    void getBBox(KVMISC::CAxisBox &box);
    void setAutoComputeBBox(bool on) { _ComputeBBox = on; }
    bool getAutoComputeBBox() const { return _ComputeBBox; }
    /// The box used while the box is not computed.
    void setPrecomputedBBox(const KVMISC::CAxisBox &box) { _BBox = box; }
    bool hasOpaqueObjects() const;
    bool hasTransparentObjects() const;
    bool hasLightableObjects() const;
    bool hasParticles() const;
    bool hasEmitters() const;

    // User parameters and global values

    /// The value is clamped to [0, 1].
    void setUserParam(uint32 userParamIndex, float value);
    float getUserParam(uint32 userParamIndex) const;
    /// An empty name unbinds the parameter.
    void bindGlobalValueToUserParam(const std::string &globalValueName, uint32 userParamIndex);
    std::string getGlobalValueName(uint32 userParamIndex) const;
    void setGlobalUserParamBypassMask(uint8 mask) { _GlobalUserParamBypassMask = mask; }
    uint8 getGlobalUserParamBypassMask() const { return _GlobalUserParamBypassMask; }
    /// Clamped to [0, 1].
    static void setGlobalValue(const std::string &name, float value);
    /// 0 for a name never set.
    static float getGlobalValue(const std::string &name);
    static void setGlobalVectorValue(const std::string &name, const CVector &value);
    static CVector getGlobalVectorValue(const std::string &name);
    /// Creates the value when needed.
    static CGlobalVectorValueHandle getGlobalVectorValueHandle(const std::string &name);

    // External ids

    void registerLocatedBindableExternID(uint32 id, CPSLocatedBindable *bindable);
    void unregisterLocatedBindableExternID(CPSLocatedBindable *bindable);
    uint32 getNumBindablesByExternID(uint32 id) const;
    /// Null past the last one.
    CPSLocatedBindable *getBindableByExternID(uint32 id, uint32 index) const;
    uint32 getNumExternIDs() const { return uint32(_ExternIDMap.size()); }
    /// 0 past the last entry.
    uint32 getExternID(uint32 index) const;
    void getExternIDs(std::vector<uint32> &dest) const;

    // Sound

    /// Borrowed. Stops the sounds of every scene for the former provider, restarts them for a new one.
    static void setSoundProvider(UPSSoundProvider *provider);
    static UPSSoundProvider *getSoundProvider() { return SoundProvider; }
    void stopSound();
    void reactivateSound();

    // Processes

    /// Takes ownership. False when the bypass flag is on and the process would make the system endless, when its
    /// emitters close a loop of emissions, or when its objects reach, or are reached from, a located of another
    /// system: the process is then destroyed. A process that another system holds is an error, and stays where it
    /// is.
    bool attach(CParticleSystemProcess *process);
    void remove(CParticleSystemProcess *process);
    /// The caller owns the process again.
    std::unique_ptr<CParticleSystemProcess> detach(uint32 index);
    /// Attaches the processes of a private copy of the shape's system. False, and nothing changes, when that
    /// would make a system flagged with the bypass endless. A system that merged orders its processes itself from
    /// then on, at each step, not with the order that its own shape keeps for its instances.
    bool merge(CParticleSystemShape *shape);
    /// The record of its shape that the system was read from (see CParticleSystemShape::getRecordNumber). A system
    /// of another record orders its processes itself at each step, as one that merged does.
    void setShapeRecord(uint32 record) { _ShapeRecord = record; }
    /// From now on the system orders its processes itself at each step, as one that merged does: a system shown in
    /// edition may have its emissions changed, and its order would be wrong for the other systems of its shape.
    void keepOwnOrder() { _KeepsOwnOrder = true; }
    /// Who emits what has changed: a system read from a shape orders its processes itself from then on, since the order
    /// that its shape keeps is made for the emissions of its other systems.
    void onEmissionsChanged()
    {
        if (_ShapeRecord != 0)
            _KeepsOwnOrder = true;
    }
    bool isProcess(const CParticleSystemProcess *process) const;
    CParticleSystemProcess *getProcess(uint32 index);
    const CParticleSystemProcess *getProcess(uint32 index) const;
    uint32 getNbProcess() const { return uint32(_ProcessVect.size()); }
    uint32 getIndexOf(const CParticleSystemProcess &process) const { return process.getIndex(); }
    void updateProcessIndices();

    /// Every emitting located before those it feeds; processes on an emission cycle are left out.
    void getSortingByEmitterPrecedence(std::vector<uint32> &order) const;
    bool hasEmissionLoop(CPSLocatedBindable **culprit = nullptr) const;
    bool hasFiniteDuration(CPSLocatedBindable **culprit = nullptr) const;

    void getTargeters(const CPSLocated *target, std::vector<CPSTargetLocatedBindable *> &targeters);
    void activateEmitters(bool active);
    bool hasActiveEmitters() const;
    bool hasEmitterObjects() const;
    uint32 getMaxNumParticles() const;
    uint32 getNumParticles() const;
    void shrinkArraysToSize();
    void collectTextures(TPSTextureList &textures, IDriver &driver);
    void setDepthBias(float bias);
    void showSceneModels(bool show);
    void dumpHierarchy();
    void checkIntegrity();

    // File form and behaviour

    /// Version 19. Reading refuses, with EInvalidDataStream, what the stream cannot check: processes owned by
    /// another system, links whose two ends disagree, arrays of the wrong length, values out of range. It then
    /// frees everything it created and leaves the system empty. Writing first reads the record back alone, as a shape
    /// holds it: a system whose tables, arrays and rings take more memory than that record lets a reader build (see
    /// IStream::claimUnstoredBytes) throws EStream, naming `stream`, and nothing is written.
    void serial(IStream &stream);

    void applyPreset(PSPreset preset);
    PSPreset getBehaviourType() const { return _Preset; }
    void setDeleteModelOnRelease(bool on);
    bool getDestroyModelWhenOutOfRange() const { return _DeleteModelOnRelease; }
    /// A value outside the enumeration is kept, and reported by the destroy test, which then never holds.
    void setDestroyCondition(PSDestroyCondition condition);
    PSDestroyCondition getDestroyCondition() const { return _DestroyCondition; }
    void setReleaseOutsideFrustum(bool on);
    bool doesDestroyWhenOutOfFrustum() const { return _ReleaseOutsideFrustum; }
    void setAnimType(PSAnimType type);
    PSAnimType getAnimType() const { return _AnimType; }
    /// Refused, with a warning, when the system could last forever.
    void setBypassMaxNumIntegrationSteps(bool on);
    bool getBypassMaxNumIntegrationSteps() const { return _BypassMaxNumIntegrationSteps; }

    void setLoadBalancing(bool on) { _LoadBalancing = on; }
    bool isLoadBalancingEnabled() const { return _LoadBalancing; }
    void setMinAutoLODEmitRatio(float ratio);
    float getMinAutoLODEmitRatio() const { return _MinAutoLODEmitRatio; }
    /// A setting of the presets' rows, as the five above: setting it makes the behaviour the user's own.
    void setKeepRealTimeForLife(bool on);
    bool getKeepRealTimeForLife() const { return _KeepRealTimeForLife; }
    void setShareInstance(bool on) { _ShareInstance = on; }
    bool isSharingEnabled() const { return _ShareInstance; }
    void setAutoLOD(bool on) { _AutoLOD = on; }
    bool isAutoLODEnabled() const { return _AutoLOD; }
    /// `start` in (0, 1): the LOD ratio from which emission falls; the curve's exponent.
    void setupAutoLOD(float start, uint8 exponent);
    float getAutoLODStartDistPercent() const { return _AutoLODStart; }
    uint8 getAutoLODDegradationExponent() const { return _AutoLODExponent; }
    void setAutoLODSkipParticles(bool on) { _AutoLODSkipParticles = on; }
    bool getAutoLODSkipParticles() const { return _AutoLODSkipParticles; }
    float getAutoLODEmitRatio() const { return _AutoLODEmitRatio; }
    void setEmitThreshold(bool on) { _EmitThreshold = on; }
    bool isEmitThresholdEnabled() const { return _EmitThreshold; }
    void setForceGlobalColorLighting(bool on) { _ForceGlobalColorLighting = on; }
    bool getForceGlobalColorLightingFlag() const { return _ForceGlobalColorLighting; }
    bool getAutoGrowArrays() const { return _AutoGrowArrays; }

    void setMultiStepIntegration(bool on) { _MultiStepIntegration = on; }
    bool isMultiStepIntegrationEnabled() const { return _MultiStepIntegration; }
    void setCanSlowDown(bool on) { _CanSlowDown = on; }
    bool getCanSlowDown() const { return _CanSlowDown; }
    /// A frame runs as many integration steps as the elapsed time holds thresholds, up to the step limit or without one
    /// when the limit is bypassed, so a shorter threshold would run billions of steps in one frame. Files hold none.
    static constexpr float ShortestTimeThreshold = 1e-4f;
    /// Seconds, ShortestTimeThreshold or more and finite; another is an error and leaves the threshold as it was.
    void setTimeThreshold(float seconds);
    float getTimeThreshold() const { return _TimeThreshold; }
    /// At least 1.
    void setMaxIntegrationSteps(uint32 steps);
    uint32 getMaxIntegrationSteps() const { return _MaxIntegrationSteps; }

    /// Metres, of a finite inverse (infinity included); another is an error and leaves the distance as it was.
    void setMaxViewDist(float distance);
    float getMaxViewDist() const { return _MaxViewDist; }
    void setLOD2Ratio(float ratio) { _LOD2Ratio = ratio; }
    float getLOD2Ratio() const { return _LOD2Ratio; }
    float getInvCurrentViewDist() const { return _InvCurViewDist; }

    void setAutoComputeDelayBeforeDestroyTest(bool on);
    bool getAutoComputeDelayBeforeDestroyTest() const { return _AutoComputeDelayBeforeDestroyTest; }
    void setDelayBeforeDestroyTest(float seconds) { _DelayBeforeDestroyTest = seconds; }
    /// Evaluates the duration when it is not known; at least 1 second.
    float getDelayBeforeDestroyTest();
    void onDurationChanged();
    /// Seconds after which every particle it has or will emit has died; -1 when that never happens.
    float computeDuration() const;
    bool isDestroyConditionVerified();

    // Plain state

    void setSystemDate(float date);
    float getSystemDate() const { return _SystemDate; }
    uint64 getPassCounter() const { return _PassCounter; }
    void setLastAnimFrame(uint64 frame) { _LastAnimFrame = frame; }
    uint64 getLastAnimFrame() const { return _LastAnimFrame; }
    void setHiddenAtCurrentFrame(bool hidden) { _HiddenAtCurrentFrame = hidden; }
    bool isHiddenAtCurrentFrame() const { return _HiddenAtCurrentFrame; }
    void setDriver(IDriver *driver) { _Driver = driver; }
    IDriver *getDriver() const { return _Driver; }
    void setScene(CScene *scene) { _Scene = scene; }
    CScene *getScene() const { return _Scene; }
    /// The particle-system shapes whose models hold this system, through the mesh particles of the systems that hold
    /// them, outermost first and its own model's last. Its mesh particles instantiate none of them: each instance
    /// would hold another, without end.
    void setEnclosingShapes(std::vector<KVMISC::CWeakRefPtr<IShape>> shapes) { _EnclosingShapes = std::move(shapes); }
    const std::vector<KVMISC::CWeakRefPtr<IShape>> &getEnclosingShapes() const { return _EnclosingShapes; }
    void setFontGenerator(CFontGenerator *generator) { _FontGenerator = generator; }
    CFontGenerator *getFontGenerator() const { return _FontGenerator; }
    void setFontManager(CGlyphCacheManager *manager) { _FontManager = manager; }
    CGlyphCacheManager *getFontManager() const { return _FontManager; }
    void setName(const std::string &name) { _Name = name; }
    const std::string &getName() const { return _Name; }
    /// The element that the tools' display highlights.
    void setCurrentEditedElement(CPSLocated *located, uint32 index, CPSLocatedBindable *bindable);
    CPSLocated *getEditedLocated() const { return _EditedLocated; }
    CPSLocatedBindable *getEditedBindable() const { return _EditedBindable; }
    uint32 getEditedIndex() const { return _EditedIndex; }

private:
    struct CReadObjects;

    using TProcessVect = std::vector<std::unique_ptr<CParticleSystemProcess>>;
    using TUserParamGlobalValues = std::array<const TGlobalValuesMap::value_type *, MaxPSUserParam>;

    void stepSimulation(float ellapsedTime, CParticleSystemShape &shape);
    /// How many integration steps, and sets EllapsedTime and InvTotalEllapsedTime.
    uint32 splitIntoIntegrationSteps(float ellapsedTime);
    void updateAutoLOD();
    void startSystemMotion();
    void integrationStep(const std::vector<uint32> &order);
    void stepLocated(CPSLocated &located, uint32 processIndex);
    void updateUserCoordSystemMatrices();

    /// Gives the version of the record.
    uint32 serialFields(IStream &stream);
    /// Throws EStream when the record of this system, read back alone, takes more memory than it grants.
    void checkRecordReadsBack(const IStream &stream);
    void serialUserParamBindings(IStream &stream, uint32 version);
    void readProcesses(IStream &stream);
    void releaseContent();
    /// Once the whole record is read: throws EInvalidDataStream when the objects read break what the system relies
    /// on, before anything walks their links.
    void checkRead(const IStream &stream, const CReadObjects &created) const;
    /// `version` is that of the record read.
    void finishRead(uint32 version);
    /// Takes apart and frees what a failed read created; this system is left empty.
    void disposeFailedRead(CReadObjects &created);

    void eraseProcess(uint32 index);
    /// attach past its checks of the process, for merge, whose processes still name the copy they come from.
    bool attachProcess(CParticleSystemProcess *process);

    KVMISC::CAxisBox _BBox;
    IDriver *_Driver = nullptr;
    TProcessVect _ProcessVect;
    /// The processing order of a system that its shape's does not fit: one read from an earlier record of its shape,
    /// or one whose processes changed since it was read, as a merge or an edit changes them.
    std::vector<uint32> _OwnEmitterOrder;
    bool _KeepsOwnOrder = false;
    uint32 _ShapeRecord = 0;
    CFontGenerator *_FontGenerator = nullptr;
    CGlyphCacheManager *_FontManager = nullptr;
    CCoordSystemInfo _CoordSystemInfo;
    std::unique_ptr<CUserCoordSystemInfo> _UserCoordSystemInfo;
    CMatrix _ViewMat;
    CMatrix _InvertedViewMat;
    uint64 _PassCounter = 0;
    uint64 _LastAnimFrame = ~uint64(0);
    CPSLocated *_EditedLocated = nullptr;
    CPSLocatedBindable *_EditedBindable = nullptr;
    uint32 _EditedIndex = 0;
    CScene *_Scene = nullptr;
    std::vector<KVMISC::CWeakRefPtr<IShape>> _EnclosingShapes;
    std::string _Name;
    float _TimeThreshold = 0.15f;
    float _SystemDate = 0;
    uint32 _MaxIntegrationSteps = 2;
    float _LOD2Ratio = 0.5f;
    float _Nearness = 0;
    float _MaxViewDist = 300;
    float _MinAutoLODEmitRatio = 0.05f;
    float _InvMaxViewDist = 1.f / 300;
    float _InvCurViewDist = 1.f / 300;
    float _AutoLODEmitRatio = 0;
    PSDestroyCondition _DestroyCondition = PSDestroyNever;
    float _DelayBeforeDestroyTest = -1;
    uint32 _NumWantedTris = 0;
    PSAnimType _AnimType = PSAnimInVisibleClusters;
    std::array<float, MaxPSUserParam> _UserParam{};
    std::unique_ptr<TUserParamGlobalValues> _UserParamGlobalValues;
    uint8 _GlobalUserParamBypassMask = 0;
    PSPreset _Preset = PSPresetUser;
    std::multimap<uint32, CPSLocatedBindable *> _ExternIDMap;
    std::unique_ptr<CPSAttribMaker<CRGBA>> _DistanceColorScheme;
    CRGBA _GlobalColor = CRGBA::White;
    CRGBA _LitGlobalColor = CRGBA::White;
    CRGBA _LightingColor = CRGBA::White;
    CRGBA _UserColor = CRGBA::White;

    bool _ComputeBBox = true;
    bool _BBoxTouched = true;
    bool _MultiStepIntegration = true;
    bool _CanSlowDown = true;
    bool _DeleteModelOnRelease = false;
    bool _ReleaseOutsideFrustum = false;
    bool _ShareInstance = false;
    bool _AutoLOD = false;
    bool _KeepRealTimeForLife = false;
    bool _AutoLODSkipParticles = false;
    bool _LoadBalancing = true;
    bool _EmitThreshold = true;
    bool _BypassMaxNumIntegrationSteps = false;
    bool _ForceGlobalColorLighting = false;
    bool _AutoComputeDelayBeforeDestroyTest = true;
    bool _AutoGrowArrays = false;
    bool _HiddenAtCurrentFrame = true;
    bool _HiddenAtPreviousFrame = true;

    float _AutoLODStart = 0.1f;
    uint8 _AutoLODExponent = 1;
};

} // namespace KV3D
