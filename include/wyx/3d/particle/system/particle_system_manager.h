#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/container/poisoned_pool_resource.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/matrix.h"

#include <list>
#include <memory_resource>
#include <vector>

namespace KV3D
{

class CParticleSystem;
class CParticleSystemModel;
class CSkeletonModel;

/// The particle-system models of one scene that hold a system: a few of them are checked each frame for release,
/// and those whose system is always animated are animated here, seen or not.
class CParticleSystemManager
{
public:
    struct CPermanentEntry
    {
        CParticleSystemModel *Model = nullptr;
        /// The ancestor skeleton's world matrix at the last frame the model was seen, or, once SavedIsRelative is
        /// set, the model's matrix relative to it.
        CMatrix SavedMatrix;
        /// The skeleton that SavedMatrix was taken on, and the skeleton and bone that the model was stuck to then.
        CWeakRefPtr<CSkeletonModel> SavedAncestor;
        CWeakRefPtr<CSkeletonModel> SavedFather;
        uint32 SavedBoneId = 0;
        bool SavedIsRelative = false;
        bool SavedValid = false;
    };

    /// A model holding a system, with the two of its values that decide whether a release check goes on. The model
    /// keeps them in step: its system does not change while it is listed, and `setEditionMode` writes both places.
    /// A check then reads of the model only the line with its world position and its shape.
    struct CListedModel
    {
        CParticleSystemModel *Model = nullptr;
        CParticleSystem *System = nullptr;
        bool EditionMode = false;
    };

    using TModelList = std::pmr::list<CListedModel>;
    using TPermanentList = std::list<CPermanentEntry>;

    /// A model's place in one of the lists.
    template <class Iterator>
    struct CHandle
    {
        Iterator Position{};
        bool Valid = false;
    };
    using TModelHandle = CHandle<TModelList::iterator>;
    using TPermanentHandle = CHandle<TPermanentList::iterator>;

    CParticleSystemManager();
    CParticleSystemManager(const CParticleSystemManager &) = delete;
    CParticleSystemManager &operator=(const CParticleSystemManager &) = delete;
    /// Leaves the models alone.
    ~CParticleSystemManager();

    /// Takes the model's system and edition mode as they stand.
    TModelHandle addSystemModel(CParticleSystemModel *model);
    void removeSystemModel(TModelHandle &handle);
    TPermanentHandle addPermanentlyAnimatedSystem(CParticleSystemModel *model);
    void removePermanentlyAnimatedSystem(TPermanentHandle &handle);

    /// Checks at most three models, round robin, for being too far or outside the pyramid, whose planes face
    /// outwards in world space.
    void refreshModels(const std::vector<CPlane> &worldFrustumPyramid, const CVector &viewerPos);
    /// Animates the systems that run even when unseen.
    void animatePermanentSystems(float ellapsedTime);

    void stopSound();
    /// Leaves alone the models whose own sounds are stopped.
    void reactivateSound();
    static void stopSoundForAllManagers();
    static void reactivateSoundForAllManagers();

    uint32 getNumManagedModels() const { return _NumModels; }

private:
    void refresh(const CListedModel &listed, const std::vector<CPlane> &worldFrustumPyramid, const CVector &viewerPos);
    void animatePermanent(CPermanentEntry &entry);
    /// A model that the permanent animation has yet to visit shows `system` and is seen.
    bool isSeenFurtherOn(const CParticleSystem &system) const;

    // The round robin walks a few nodes every frame: taken from one pool, they lie side by side, which the models
    // they point to, spread among the scene's allocations, do not.
    KVMISC::CPoisonedPoolResource _ModelNodes;
    TModelList _ModelList{&_ModelNodes};
    TModelList::iterator _CurrListIterator;
    TPermanentList _PermanentlyAnimatedList;
    /// The next model that animatePermanentSystems visits, while it runs.
    TPermanentList::iterator _CurrPermanentIterator;
    uint32 _NumModels = 0;
    std::list<CParticleSystemManager *>::iterator _GlobalListIterator;
    /// The shared systems that the permanent animation has stepped in this frame.
    std::vector<const CParticleSystem *> _SharedSystemsAnimated;
};

} // namespace KV3D
