#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/stream/streamable.h"

#include <vector>

namespace KVMISC
{
class CAxisBox;
}

namespace KV3D
{

class CFontGenerator;
class CGlyphCacheManager;
class CParticleSystem;
class IDriver;
class ITexture;

/// The basis in which a process keeps its positions and speeds.
enum PSMatrixMode : sint32
{
    /// The system's own basis, which the system matrix places in the world.
    PSSystemBasis = 0,
    PSWorldBasis = 1,
    /// The basis of the system's user matrix.
    PSUserBasis = 2,
    PSMatrixModeCount = 3
};

/// What one call of a step does. For the processes, PSPassSimulate means that one integration step has just run.
enum PSPass : sint32
{
    PSPassSimulate = 0,
    PSPassOpaque = 1,
    PSPassTransparent = 2,
    /// The editing tools' display.
    PSPassTool = 3
};

using TPSTextureList = std::vector<CCountedPtr<ITexture>>;

/// What a particle system owns and steps. A process is created unowned, attached to one system, and then either
/// destroyed by it or detached back to its caller.
class CParticleSystemProcess : public KVMISC::IStreamable
{
public:
    CParticleSystemProcess();
    CParticleSystemProcess(const CParticleSystemProcess &) = delete;
    CParticleSystemProcess &operator=(const CParticleSystemProcess &) = delete;
    ~CParticleSystemProcess() override;

    /// Version 2: the owner through the stream's plain pointer form (the system's record follows at its first
    /// occurrence), then the matrix mode. Reading stores the owner without taking user-matrix references.
    void serial(IStream &stream) override;

    virtual void step(PSPass pass) = 0;

    /// False when the process has no box to give; the box is in the process's matrix mode.
    virtual bool computeBBox(KVMISC::CAxisBox &box) = 0;

    /// Forgets every reference to `process`.
    virtual void releaseRefTo(const CParticleSystemProcess *process) = 0;

    /// Forgets every reference to other processes.
    virtual void releaseAllRef() = 0;

    /// Tells the owner, which counts the users of its user matrix.
    virtual void setMatrixMode(PSMatrixMode mode);

    virtual bool hasParticles() const { return false; }
    virtual bool hasEmitters() const { return false; }
    virtual uint32 getNumWantedTris() const = 0;

    virtual bool isParametricMotionEnabled() const { return false; }
    /// Only a located moves in closed form: an assertion fails here.
    virtual void performParametricMotion(float date);
    virtual void systemDateChanged() {}
    virtual bool isLocated() const { return false; }

    /// How many of this process's objects use the system's user matrix: 1 in PSUserBasis, else 0.
    virtual uint32 getUserMatrixUsers() const;

    virtual void collectTextures(TPSTextureList &textures, IDriver &driver) = 0;
    virtual void setDepthBias(float bias) = 0;
    virtual void showSceneModels(bool show) = 0;

    /// A new owner takes this process's user-matrix references, the former one gives them back; without an owner
    /// the process first releases every reference.
    void setOwner(CParticleSystem *system);
    CParticleSystem *getOwner() { return _Owner; }
    const CParticleSystem *getOwner() const { return _Owner; }

    PSMatrixMode getMatrixMode() const { return _MatrixMode; }

    /// The position in the owner's processes, which the owner maintains.
    uint32 getIndex() const { return _Index; }
    void setIndex(uint32 index) { _Index = index; }

    /// The owner's, for the tool display; an assertion fails without an owner.
    CFontGenerator *getFontGenerator();
    const CFontGenerator *getFontGenerator() const;
    CGlyphCacheManager *getFontManager();
    const CGlyphCacheManager *getFontManager() const;

protected:
    // A read that fails takes the links apart before it frees the objects.
    friend class CParticleSystem;

    /// Called by setOwner before the owner changes, while the former one is still in place, and after.
    virtual void ownerSystemChanging() {}
    virtual void ownerSystemChanged() {}

    /// Borrowed: the system owns this process.
    CParticleSystem *_Owner = nullptr;
    PSMatrixMode _MatrixMode = PSSystemBasis;
    uint32 _Index = 0;
};

} // namespace KV3D
