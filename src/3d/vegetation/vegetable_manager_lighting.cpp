/*
 * Computes the colours of instance vertices and refreshes them little by little as the light
 * changes. Groups with lighted instances form a ring through ULNext, where _ULRootIg is the next
 * to refresh and two cursors keep the pass and instance reached. Elapsed time earns a budget of
 * vertices, which the refresh spends one instance at a time. The same writeColors serves new
 * instances and refreshed ones.
 */
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

namespace
{

/// What falls on one instance, already multiplied by its own colours.
struct CInstanceLight
{
    CRGBA Diffuse;
    CRGBA Ambient;
    CVector SunDirection;
    CVegetablePointLights PointLights;
    bool BestSided = false;
};

CRGBA modulated(CRGBA color, CRGBA light)
{
    color.modulate(color, light);
    return color;
}

// Starts from the ambient colour and adds the sun and the point lights, each sum being clamped so
// that bright light saturates instead of wrapping.
CRGBA computeVegetVertexLighting(const CVector &normal, const CInstanceLight &light)
{
    CRGBA result = light.Ambient;
    const auto add = [&](CRGBA color, const CVector &direction)
    {
        // Directions run from the light to the surface, so a face turned to the light has a
        // negative dot product. For a value of -0.5 the factor is clamped to 0, or is 128 out of
        // 256 when best-sided.
        const float facing = -normal.dot(direction);
        const sint32 factor = KVMISC::floorToInt((light.BestSided ? std::abs(facing) : facing) * 256);
        color.modulateFromScalar(color, std::clamp(factor, 0, 256));
        result.addRGBClamped(result, color);
    };

    add(light.Diffuse, light.SunDirection);
    for (uint32 index = 0; index < std::min(light.PointLights.NumLights, CVegetablePointLights::MaxNumLight); ++index)
        add(light.PointLights.Color[index], light.PointLights.Direction[index]);
    // The alpha is no light: it carries DlmUV.U and must come through the sums unchanged.
    result.A = light.Diffuse.A;
    return result;
}

} // namespace

// Picks the colours for the whole instance once, then writes them through the ids in
// pass.Vertices, so it also works after the pass has changed buffers.
void CVegetableManager::writeColors(const CVegetableInstanceGroup &ig, uint32 rdrPass,
                                    const CVegetableLightedInstance &instance)
{
    const CVegetableShape &shape = *instance.Shape;
    // An unlighted shape uses its diffuse colour for both, untouched by the global light.
    CInstanceLight light{
        .Diffuse = shape.Lighted ? modulated(instance.MatDiffuse, _GlobalDiffuse) : instance.MatDiffuse,
        .Ambient = shape.Lighted ? modulated(instance.MatAmbient, _GlobalAmbient) : instance.MatDiffuse,
        .SunDirection = _DirectionalLight,
        .PointLights = ig.PointLights,
        .BestSided = shape.BestSidedPreComputeLighting};
    // The alphas of the two vertex colours carry the DlmUV pair.
    light.Diffuse.A = instance.DlmUV.U;
    light.Ambient.A = instance.DlmUV.V;
    // This is a copy of the group's lights, so the group keeps its own colours for other
    // instances.
    for (CRGBA &color : light.PointLights.Color)
        color = modulated(instance.MatDiffuse, color);

    const CVegetableRdrPass &pass = ig.RdrPass[rdrPass];
    CVegetableVBAllocator &allocator = getVBAllocatorForRdrPassAndVBHardMode(rdrPass, pass.HardMode);
    const CVertexBufferRead source(shape.VB);
    CVertexBufferReadWrite out(allocator.getSoftwareVertexBuffer());
    for (uint32 vertex = 0; vertex < shape.VB.getNumVertices(); ++vertex)
    {
        CRGBA primary = light.Diffuse;
        // Other shapes keep the plain diffuse colour here, with no lighting by normal.
        if (shape.Lighted && shape.PreComputeLighting)
        {
            const CVector normal = instance.NormalMat.mulVector(*source.getNormalCoordPointer(vertex));
            primary = computeVegetVertexLighting(normal.normalized(), light);
        }

        const uint32 id = pass.Vertices[instance.StartIdInRdrPass + vertex];
        out.setColor(id, primary);
        out.setSpecular(id, light.Ambient);
        // Comes after all writes to the vertex, and so covers what writeGeometry put there too.
        allocator.flushVertex(id);
    }
}

// Only stores the light; colours already written change when the refresh gets to them. The
// direction is normalized because the dot products rely on it.
void CVegetableManager::updateLighting(CRGBA ambient, CRGBA diffuse, const CVector &lightDirection)
{
    _GlobalAmbient = ambient;
    _GlobalDiffuse = diffuse;
    _DirectionalLight = lightDirection.normalized();
}

void CVegetableManager::enrolLightedInstance(CVegetableInstanceGroup &ig, uint32 rdrPass,
                                             const CVegetableLightedInstance &instance)
{
    CVegetableRdrPass &pass = ig.RdrPass[rdrPass];
    pass.LightedInstances[pass.NLightedInstances++] = instance;
    // Kept per group so that withdrawFromLighting can take the same amount off the total.
    ig.ULNumVertices += instance.Shape->VB.getNumVertices();
    _ULNTotalVertices += instance.Shape->VB.getNumVertices();

    // Its lighting is fresh, so the refresh reaches it last.
    if (_ULRootIg)
        ig.linkBeforeUL(_ULRootIg);
    else
        _ULRootIg = &ig;
}

void CVegetableManager::withdrawFromLighting(CVegetableInstanceGroup &ig)
{
    // The root must move on before the group is unlinked, and the cursors restart because they
    // pointed into this group. A group alone in the ring leaves no root.
    if (_ULRootIg == &ig)
    {
        _ULRootIg = ig.ULNext != &ig ? ig.ULNext : nullptr;
        _ULCurrentIgRdrPass = _ULCurrentIgInstance = 0;
    }
    _ULNTotalVertices -= ig.ULNumVertices;
    ig.unlinkUL();
}

void CVegetableManager::setUpdateLightingFrequency(float freq)
{
    // Written so that NaN gives 0 too.
    _ULFrequency = freq > 0 ? freq : 0;
}

// At a frequency of 0.5 with 1000 vertices, 0.1 of elapsed time earns 50 vertices. The first call
// earns nothing, having no earlier time to compare with.
void CVegetableManager::updateLighting()
{
    // A clock set back earns nothing, rather than a debt as long as the time it went back by.
    const double sinceLast = _ULPrecTimeInit ? _ULTime - _ULPrecTime : 0;
    const double elapsed = sinceLast > 0 ? sinceLast : 0;
    _ULPrecTime = _ULTime;
    _ULPrecTimeInit = true;

    const double total = _ULNTotalVertices;
    // A time that is no number, or an infinite frequency over no time, earns nothing: a NaN would stay for good.
    const double earned = elapsed * _ULFrequency * total;
    // What is left over carries to the next call, so small earnings add up. The cap at the total
    // limits a long pause to one full round.
    _ULNVerticesToUpdate = std::min(_ULNVerticesToUpdate + (std::isnan(earned) ? 0 : earned), total);
    doUpdateLighting();
}

// A full budget takes the refresh once round the ring from wherever the cursors stand, back to the
// same place.
void CVegetableManager::updateLightingAll()
{
    _ULNVerticesToUpdate = _ULNTotalVertices;
    doUpdateLighting();
}

void CVegetableManager::doUpdateLighting()
{
    while (_ULNVerticesToUpdate > 0 && _ULRootIg)
    {
        // The root moves on only when its group is finished; otherwise the next call resumes
        // inside it.
        if (updateLightingIGPart())
            _ULRootIg = _ULRootIg->ULNext;
    }
}

bool CVegetableManager::updateLightingIGPart()
{
    _ULRootIg->PointLights.computeCurrentColors();
    for (; _ULCurrentIgRdrPass < KV3D_VEGETABLE_NRDRPASS; ++_ULCurrentIgRdrPass)
    {
        while (_ULCurrentIgInstance < _ULRootIg->RdrPass[_ULCurrentIgRdrPass].NLightedInstances)
        {
            // Tested before an instance, never within one, so the budget may end below zero: 10
            // left and 24 vertices make -14, which later earnings pay off first.
            if (_ULNVerticesToUpdate <= 0)
                return false;
            _ULNVerticesToUpdate -= updateInstanceLighting(*_ULRootIg, _ULCurrentIgRdrPass, _ULCurrentIgInstance++);
        }
        _ULCurrentIgInstance = 0;
    }
    _ULCurrentIgRdrPass = 0;
    return true;
}

// Returns the cost in vertices, to be taken from the budget.
uint32 CVegetableManager::updateInstanceLighting(const CVegetableInstanceGroup &ig, uint32 rdrPass, uint32 instanceId)
{
    const CVegetableLightedInstance &instance = ig.RdrPass[rdrPass].LightedInstances[instanceId];
    writeColors(ig, rdrPass, instance);
    return instance.Shape->VB.getNumVertices();
}

} // namespace KV3D
