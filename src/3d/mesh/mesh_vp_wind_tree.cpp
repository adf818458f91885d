/*
 * Sways the vertices of a tree mesh with a vertex program that adds three displacements to each
 * position, weighted by the vertex's colour. The scene's wind moves one phase per level forward,
 * at most once for each scene time, and each instance turns the phases into object-space vectors
 * in constant registers that the program text reads by number. The program variants are static, so
 * meshes of this class share them. Drawing goes through begin and end, or through a block, where
 * beginMeshBlock has to run before beginMBRInstance so that the wind is up to date.
 */
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace KV3D
{

namespace
{

// The constant registers of the program text.
constexpr uint32 ModelViewProjectionConstant = 0;
constexpr uint32 FogConstant = 6;
// Three registers from here on, filled by setupPerMesh. The program text names them as c[8] to
// c[10], so a change of number is needed in both places.
constexpr uint32 ProgramConstants = 8;
constexpr uint32 WindLevel1 = 15;
// One register for each phase, 16 to 19; the third level takes 20 to 23 in the same way, so
// lighting cannot start below 24.
constexpr uint32 WindLevel2 = 16;
constexpr uint32 WindLevel3 = 20;
constexpr uint32 LightingConstants = 24;

// The factor 3.99 in the program relies on this count: a green of 1 gives 3.99, which the address
// register rounds down to 3, the last phase.
constexpr uint32 PhaseCount = 4;

// With red at 0.5 the ramp gives 1.5, 0.5 and -0.5, so the weights are 1, 0.5 and 0: the first
// level moves the vertex fully, the second by half, the third not at all. R5 ends as the displaced
// position.
constexpr const char *WindHead = R"(!!VP1.0
# The weights of the three levels: 3 red, 3 red - 1 and 3 red - 2, kept between 0 and 1.
MAD R0, v[3].x, c[9].x, c[9].yzww;
MIN R0, R0, c[8].yyyy;
MAX R0, R0, c[8].xxxx;
MAD R5, c[15], R0.x, v[0];
# Green and blue, times 3.99, number the phases.
MUL R7, v[3].xyzw, c[10].x;
ARL A0.x, R7.y;
MAD R5, c[A0.x+16], R0.y, R5;
ARL A0.x, R7.z;
MAD R5, c[A0.x+20], R0.z, R5;
MOV R6, v[2];
)";

// Both the projection and the fog read R5, so they follow the displaced vertex. The lighting text
// placed before this part must leave R5 intact.
constexpr const char *WindTail = R"(
DP4 o[HPOS].x, c[0], R5;
DP4 o[HPOS].y, c[1], R5;
DP4 o[HPOS].z, c[2], R5;
DP4 o[HPOS].w, c[3], R5;
MOV o[TEX0], v[8];
DP4 o[FOGC].x, c[6], R5;
END
)";

// One turn is 1, so a phase can wrap at 1 without a jump in the cosine.
float cosineOfTurns(float turns)
{
    return std::cos(turns * 2 * std::numbers::pi_v<float>);
}

} // namespace

class CVertexProgramWindTree : public CVertexProgramLighted
{
public:
    static constexpr uint32 VariantCount = 4 * MaxVPLight;

    /// It has had its fixed constants inside a mesh block.
    bool PerMeshSetup = false;

    explicit CVertexProgramWindTree(const CFeatures &features) : CVertexProgramLighted(features)
    {
        auto *source = new CSource;
        source->DisplayName = KVMISC::toString("wyxvp/MeshVPWindTree/%i/%s/%s", int(features.NumActivePointLights),
                                               features.SupportSpecular ? "specular" : "nospecular",
                                               features.Normalize ? "normalize" : "nonormalize");
        source->Profile = wyxvp;
        source->setSourceText(WindHead +
                              CRenderTrav::getLightVPFragmentWyxVP(features.NumActivePointLights, LightingConstants,
                                                                   features.SupportSpecular, features.Normalize) +
                              WindTail);
        // The matrix takes four registers from its index on, which the tail reads as c[0] to c[3].
        source->ParamIndices = {{"modelViewProjection", ModelViewProjectionConstant}, {"fog", FogConstant}};
        addSource(source);
    }

    /// By 4 x point lights + 2 x normalise + specular. They last as long as the process.
    static CVertexProgramWindTree &getVariant(uint32 index)
    {
        static std::array<CCountedPtr<CVertexProgramWindTree>, VariantCount> variants;
        // Made on first use and then kept, so the same index gives the same object and
        // beginMBRInstance can compare variants by address.
        if (!variants[index])
            variants[index] =
                new CVertexProgramWindTree({index / 4, (index & 1) != 0, (index & 2) != 0, LightingConstants});
        return *variants[index];
    }
};

void CMeshVPWindTree::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    // The values of one level are stored together, so the order of this loop and of its arguments
    // is the stored format.
    for (uint32 level = 0; level < HrcDepth; ++level)
        stream.serial(LevelFrequency[level], LevelWindFrequency[level], LevelAmplitudeXY[level], LevelAmplitudeZ[level],
                      LevelBias[level]);
    stream.serial(LightingVariant);
}

void CMeshVPWindTree::initInstance(CMeshBaseInstance *instance)
{
    // A random share of a turn, so that instances of one mesh do not sway in step.
    instance->_WindTreePhase = static_cast<float>(KVMISC::nextRandom()) / KVMISC::CRandom::Max;
}

CVertexProgramWindTree &CMeshVPWindTree::chooseVariant(const IDriver &driver, CScene &scene) const
{
    CRenderTrav &renderTrav = scene.getRenderTrav();
    // The light count below is read from this setup, so it has to come first.
    renderTrav.prepareVPLightSetup();
    // No light and one light both give 0, and three lights give 2. The upper bound keeps the value
    // below MaxVPLight, as the variant table requires.
    const uint32 pointLights = std::clamp(renderTrav.getNumVPLights(), 1u, MaxVPLight) - 1;
    return CVertexProgramWindTree::getVariant(4 * pointLights + 2 * LightingVariant + driver.getSkinRenderFlag());
}

bool CMeshVPWindTree::begin(IDriver *drv, CScene *scene, CMeshBaseInstance *instance,
                            const CMatrix &invertedModelMatrix, const CVector &)
{
    if (drv->shouldAvoidVertexPrograms())
        return false;
    kvassertAs(scene, "scene != NULL");
    if (!scene)
        return false;

    CVertexProgramWindTree &variant = chooseVariant(*drv, *scene);
    // If the driver refuses the program, the pointer stays null and begin gives up before it
    // writes a constant.
    _ActiveVp = drv->activeVertexProgram(&variant) ? &variant : nullptr;
    if (!_ActiveVp)
        return false;
    // The wind has to advance first, since the instance constants are computed from its phases and
    // displacements.
    setupPerMesh(*drv, *scene);
    setupPerInstanceConstants(*drv, *scene, *instance, invertedModelMatrix);
    return true;
}

void CMeshVPWindTree::end(IDriver *drv)
{
    drv->activeVertexProgram(nullptr);
    _ActiveVp = nullptr;
}

void CMeshVPWindTree::setupMaterial(const CMaterial &material, IDriver *, CScene *scene, CVertexBuffer *)
{
    scene->getRenderTrav().changeVPLightSetupMaterial(material, false);
}

bool CMeshVPWindTree::canRenderBlocks(IDriver *drv) const
{
    if (drv->shouldAvoidVertexPrograms())
        return false;
    // Instances of one block may need different variants as their lights differ, so a single one
    // that fails to compile rules out blocks.
    for (uint32 index = 0; index < CVertexProgramWindTree::VariantCount; ++index)
    {
        if (!drv->compileVertexProgram(&CVertexProgramWindTree::getVariant(index)))
            return false;
    }
    return true;
}

void CMeshVPWindTree::beginMeshBlock(IDriver *drv, CScene *scene)
{
    // Only a starting point: beginMBRInstance switches when an instance needs another variant.
    _ActiveVp = &CVertexProgramWindTree::getVariant(0);
    drv->activeVertexProgram(_ActiveVp);
    setupPerMesh(*drv, *scene);
    _ActiveVp->PerMeshSetup = true;
}

void CMeshVPWindTree::beginMBRInstance(IDriver *drv, CScene *scene, CMeshBaseInstance *instance,
                                       const CMatrix &invertedModelMatrix)
{
    kvassertAs(scene, "scene != NULL");
    if (!scene)
        return;

    // Neighbouring instances with the same variant avoid a program switch, but the instance
    // constants are loaded each time.
    if (CVertexProgramWindTree &variant = chooseVariant(*drv, *scene); &variant != _ActiveVp)
    {
        _ActiveVp = &variant;
        drv->activeVertexProgram(_ActiveVp);
        if (!variant.PerMeshSetup)
            setupPerMesh(*drv, *scene);
        variant.PerMeshSetup = true;
    }
    setupPerInstanceConstants(*drv, *scene, *instance, invertedModelMatrix);
}

void CMeshVPWindTree::advanceWind(const CScene &scene)
{
    // Several instances drawn at one scene time must not push the wind forward more than once.
    if (scene.getCurrentTime() == _LastSceneTime)
        return;
    const auto elapsed = static_cast<float>(scene.getCurrentTime() - _LastSceneTime);
    _LastSceneTime = scene.getCurrentTime();

    const float power = scene.getGlobalWindPower();
    _MaxVertexMove = 0;
    for (uint32 level = 0; level < HrcDepth; ++level)
    {
        // In turns: a frequency of 0.5 over a time of 0.5 adds 0.25, so a phase of 0.9 becomes
        // 1.15 and wraps to 0.15.
        const float frequency = LevelWindFrequency[level] * power + LevelFrequency[level];
        // A power or a time that is no number, or infinite, would leave the phase NaN for good: the phase waits.
        const float phase = std::fmod(frequency * elapsed + _LevelPhase[level], 1.f);
        if (std::isfinite(phase))
            _LevelPhase[level] = phase;
        _LevelDelta[level] = scene.getGlobalWindDirection() * LevelAmplitudeXY[level] * power;
        // Replaces the vertical part that the wind direction gave, as height has its own
        // amplitude.
        _LevelDelta[level].z = LevelAmplitudeZ[level] * power;
        _MaxVertexMove += _LevelDelta[level].norm();
    }
}

void CMeshVPWindTree::setupPerMesh(IDriver &driver, const CScene &scene)
{
    advanceWind(scene);
    driver.setProgramConstant(IDriver::VertexProgram, ProgramConstants, 0, 1, 0.5f, 2);
    // The slope and the three offsets of the red ramp, read as c[9].x and c[9].yzww.
    driver.setProgramConstant(IDriver::VertexProgram, ProgramConstants + 1, 3, 0, -1, -2);
    driver.setProgramConstant(IDriver::VertexProgram, ProgramConstants + 2, 3.99f, 0, 0, 0);
}

void CMeshVPWindTree::setupPerInstanceConstants(IDriver &driver, CScene &scene, const CMeshBaseInstance &instance,
                                                const CMatrix &invertedModelMatrix) const
{
    // The active program is handed on here, so callers have to set it beforehand.
    scene.getRenderTrav().beginVPLightSetup(_ActiveVp, invertedModelMatrix);
    driver.setUniformMatrix(IDriver::VertexProgram, ModelViewProjectionConstant, IDriver::ModelViewProjection,
                            IDriver::Identity);
    driver.setUniformFog(IDriver::VertexProgram, FogConstant);

    // The program adds the displacements before the model matrix applies, so the world-space wind
    // is turned into object space. The instance's position plays no part in a displacement.
    CMatrix toObject;
    toObject.setRot(instance.getWorldMatrix());
    toObject.invert();
    const auto loadLevel = [&](uint32 level, uint32 firstConstant, uint32 phaseCount)
    {
        const CVector delta = toObject.mulVector(_LevelDelta[level]);
        for (uint32 phase = 0; phase < phaseCount; ++phase)
        {
            // A level phase of 0.1, an instance phase of 0.25 and phase 2 of 4 make 0.85 turns,
            // whose cosine is about 0.59. With a bias of 0.5 the displacement is scaled by 1.09.
            const float turns = _LevelPhase[level] + instance._WindTreePhase + static_cast<float>(phase) / PhaseCount;
            driver.setProgramConstant(IDriver::VertexProgram, firstConstant + phase,
                                      delta * (cosineOfTurns(turns) + LevelBias[level]));
        }
    };
    // One phase only, because the program reads c[15] without an address register.
    loadLevel(0, WindLevel1, 1);
    loadLevel(1, WindLevel2, PhaseCount);
    loadLevel(2, WindLevel3, PhaseCount);
}

} // namespace KV3D
