/*
 * Keeps the state that a particle system's processes work from: its matrices, the view, the user
 * basis, the view distances, the colours and the user parameters. The matrix setters store
 * inverses beside the matrices, and the eye's place and direction are read from the inverted view
 * matrix, so setSysMat and setViewMat come before the distance, nearness and level of detail
 * queries. updateNumWantedTris feeds setTriangleBudget, which may shorten the current view
 * distance that nearness and level of detail then use. The user basis exists only while something
 * holds a reference to it.
 */
#include "wyx/3d/particle/system/particle_system.h"

#include "ps_reading.h"
#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

// Static state is shared by all systems, so what one system's step leaves here is what the next
// one finds.
float CParticleSystem::EllapsedTime = 0;
// At this initial 0 the interpolations below subtract nothing and give DeltaPos itself.
float CParticleSystem::InvTotalEllapsedTime = 0;
float CParticleSystem::RealEllapsedTime = 0;
float CParticleSystem::RealTimeRatio = 1;
bool CParticleSystem::InsideSimLoop = false;
bool CParticleSystem::InsideRemoveLoop = false;
bool CParticleSystem::LoadNames = false;
CParticleSystemModel *CParticleSystem::CurrentModel = nullptr;
std::vector<std::unique_ptr<CPSSpawnList>> CParticleSystem::_SpawnLists;
std::vector<uint32> CParticleSystem::_ParticleToRemove;
std::vector<sint32> CParticleSystem::_ParticleRemoveListIndex;
std::vector<CVector> CParticleSystem::_SpawnPos;
CParticleSystem::TGlobalValuesMap CParticleSystem::GlobalValues;
CParticleSystem::TGlobalVectorValuesMap CParticleSystem::GlobalVectorValues;
UPSSoundProvider *CParticleSystem::SoundProvider = nullptr;

namespace
{

// A system without a matrix counts as standing at the origin.
CVector translationOf(const CMatrix *matrix)
{
    return matrix ? matrix->getPos() : CVector::Null;
}

/// A distance over a view distance, clamped to [0, 1]. A distance that is not a number, that of a system placed
/// nowhere, counts as beyond the view distance: the nearness and the distance colour take it as a ratio of their range.
float viewDistanceRatio(float distance, float inverseViewDistance)
{
    const float ratio = distance * inverseViewDistance;
    // A distance of 25 with an inverse of 0.01 gives 0.25. NaN fails the comparison and so takes
    // the 1.
    return ratio < 1.f ? std::max(ratio, 0.f) : 1.f;
}

/// Calls `visit` on every object bound to a located of `processes`, until it answers true.
template <class Processes, class Visit>
bool anyBound(const Processes &processes, Visit visit)
{
    for (const auto &process : processes)
    {
        // Only a located has bound objects, and this test is what makes the cast below valid.
        if (!process->isLocated())
            continue;
        const auto &located = static_cast<const CPSLocated &>(*process);
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            if (visit(*located.getBoundObject(k)))
                return true;
        }
    }
    return false;
}

const CPSParticle *asParticle(const CPSLocatedBindable &bindable)
{
    // The kind decides the cast; other kinds give null, which callers have to test for.
    return bindable.getBindableKind() == PSKindParticle ? static_cast<const CPSParticle *>(&bindable) : nullptr;
}

} // namespace

CParticleSystem::CParticleSystem()
{
    CPSCreatedObjects::note(&CPSCreatedObjects::Systems, this);
}

CParticleSystem::~CParticleSystem()
{
    CPSCreatedObjects::forget(&CPSCreatedObjects::Systems, this);
    // The processes still find this system, and its id map, while they go.
    TProcessVect processes = std::move(_ProcessVect);
    _ProcessVect.clear();
    // Released one by one from the local vector: whatever a process asks of the system as it goes,
    // it finds an empty process list and not neighbours already destroyed.
    for (auto &process : processes)
        process.reset();
    _DistanceColorScheme.reset();
    _UserParamGlobalValues.reset();
    _UserCoordSystemInfo.reset();
    _ExternIDMap.clear();
}

// Matrices and view

void CParticleSystem::setSysMat(const CMatrix *matrix)
{
    // Only the pointer is kept, so the matrix has to outlive its use here. Changing its contents
    // in place calls for another call, since the inverse is computed only below.
    _CoordSystemInfo.Matrix = matrix;
    // Before the first step there is no former place; starting from the current one keeps that
    // step from showing a jump.
    if (_SystemDate == 0)
        _CoordSystemInfo.PrevPos = translationOf(matrix);
    if (matrix)
        _CoordSystemInfo.InvMatrix = matrix->inverted();
}

void CParticleSystem::setUserMatrix(const CMatrix *matrix)
{
    // Without a reference to the user basis there is nowhere to keep the matrix: it is ignored,
    // and has to be given again once a reference exists.
    if (!_UserCoordSystemInfo)
        return;
    CCoordSystemInfo &info = _UserCoordSystemInfo->CoordSystemInfo;
    // A matrix that comes into use, on a system that has run too, has no former place to move from.
    const bool firstMatrix = matrix && !info.Matrix;
    // Replaced only after firstMatrix has looked at the old pointer.
    info.Matrix = matrix;
    // For a first matrix at (5, 0, 0), PrevPos becomes (5, 0, 0) too, so the movement measured
    // from it starts at 0.
    if (_SystemDate == 0 || firstMatrix)
        info.PrevPos = matrix ? matrix->getPos() : getSysMat().getPos();
    if (matrix)
    {
        // The inverse is renewed first, because the update that follows multiplies by it.
        info.InvMatrix = matrix->inverted();
        updateUserCoordSystemMatrices();
    }
    else
    {
        // Without a user matrix the user basis is the system's, as getUserMatrix answers.
        _UserCoordSystemInfo->UserBasisToSystemBasis = CMatrix::Identity;
        _UserCoordSystemInfo->SystemBasisToUserBasis = CMatrix::Identity;
    }
}

// Both the user info and its matrix must be present, as they are dereferenced without a test. The
// products hold for the matrices in force at the time of the call.
void CParticleSystem::updateUserCoordSystemMatrices()
{
    CUserCoordSystemInfo &user = *_UserCoordSystemInfo;
    const CMatrix &userMatrix = *user.CoordSystemInfo.Matrix;
    // Read from right to left: from the user basis to the world, then from the world to the
    // system.
    user.UserBasisToSystemBasis = _CoordSystemInfo.InvMatrix * userMatrix;
    user.SystemBasisToUserBasis = user.CoordSystemInfo.InvMatrix * getSysMat();
}

void CParticleSystem::setViewMat(const CMatrix &matrix)
{
    _ViewMat = matrix;
    // The inverse gives the eye's position and, as its J, the view direction used by the queries
    // below.
    _InvertedViewMat = matrix.inverted();
}

const CMatrix &CParticleSystem::getSysMat() const
{
    return _CoordSystemInfo.Matrix ? *_CoordSystemInfo.Matrix : CMatrix::Identity;
}

const CMatrix &CParticleSystem::getUserMatrix() const
{
    if (_UserCoordSystemInfo && _UserCoordSystemInfo->CoordSystemInfo.Matrix)
        return *_UserCoordSystemInfo->CoordSystemInfo.Matrix;
    return getSysMat();
}

const CMatrix &CParticleSystem::getInvertedUserMatrix() const
{
    // The inverse of what getUserMatrix answers: until a user matrix is given, the system's stands for it.
    if (_UserCoordSystemInfo && _UserCoordSystemInfo->CoordSystemInfo.Matrix)
        return _UserCoordSystemInfo->CoordSystemInfo.InvMatrix;
    return _CoordSystemInfo.InvMatrix;
}

void CParticleSystem::interpolateFXPosDelta(CVector &dest, float deltaT) const
{
    kvassert(_CoordSystemInfo.Matrix);
    const CCoordSystemInfo &info = _CoordSystemInfo;
    // Takes off the share of the step's movement that deltaT covers. With a total time of 0.1, a
    // deltaT of 0.05 and a move of 10 along x, 10 * (0.05 * 10) = 5 is subtracted from DeltaPos.
    dest = info.DeltaPos - (getSysMat().getPos() - info.PrevPos) * (deltaT * InvTotalEllapsedTime);
}

void CParticleSystem::interpolateUserPosDelta(CVector &dest, float deltaT) const
{
    if (!_UserCoordSystemInfo)
        return interpolateFXPosDelta(dest, deltaT);
    const CCoordSystemInfo &info = _UserCoordSystemInfo->CoordSystemInfo;
    // This PrevPos is used even while getUserMatrix still answers with the system's matrix, so it
    // has to start from the system's position, as addRefForUserSysCoordInfo and setUserMatrix see
    // to.
    dest = info.DeltaPos - (getUserMatrix().getPos() - info.PrevPos) * (deltaT * InvTotalEllapsedTime);
}

// Users of the user matrix

void CParticleSystem::addRefForUserSysCoordInfo(uint32 numRefs)
{
    // Returns before the allocation: an info created with no reference counted would have no
    // release to drop it.
    if (numRefs == 0)
        return;
    if (!_UserCoordSystemInfo)
    {
        _UserCoordSystemInfo = std::make_unique<CUserCoordSystemInfo>();
        // Until a user matrix is given, the system's stands for it: a step before then does not move from the origin.
        _UserCoordSystemInfo->CoordSystemInfo.PrevPos = getSysMat().getPos();
    }
    _UserCoordSystemInfo->NumRef += numRefs;
}

void CParticleSystem::releaseRefForUserSysCoordInfo(uint32 numRefs)
{
    if (numRefs == 0)
        return;
    kvassert(_UserCoordSystemInfo);
    if (!_UserCoordSystemInfo)
        return;
    kvassert(numRefs <= _UserCoordSystemInfo->NumRef);
    // The count is unsigned, so it is clamped: releasing 3 of 2 leaves 0 instead of wrapping to
    // 4294967295.
    _UserCoordSystemInfo->NumRef -= std::min(numRefs, _UserCoordSystemInfo->NumRef);
    // The last release drops the user matrix and its former position too; a later reference starts
    // without a user matrix.
    if (_UserCoordSystemInfo->NumRef == 0)
        _UserCoordSystemInfo.reset();
}

void CParticleSystem::matrixModeChanged(CParticleSystemProcess *process, PSMatrixMode oldMode, PSMatrixMode newMode)
{
    kvassert(process && isProcess(process));
    // Only a move into or out of the user basis changes the count; going from world to system, or
    // setting the same mode again, does not. The process itself serves the assertion alone.
    if (oldMode != PSUserBasis && newMode == PSUserBasis)
        addRefForUserSysCoordInfo(1);
    else if (oldMode == PSUserBasis && newMode != PSUserBasis)
        releaseRefForUserSysCoordInfo(1);
}

// Distance, level of detail and colour

float CParticleSystem::getDistanceToEye() const
{
    return (translationOf(_CoordSystemInfo.Matrix) - _InvertedViewMat.getPos()).norm();
}

float CParticleSystem::updateNearness()
{
    const float distance = getDistanceToEye();
    // 1 at the eye and 0 from the current view distance on: a distance of 10 with an inverse of
    // 0.02 gives 1 - 0.2 = 0.8.
    _Nearness = 1.f - viewDistanceRatio(distance, _InvCurViewDist);
    return distance;
}

uint32 CParticleSystem::getCurrentLOD() const
{
    const CVector v = (translationOf(_CoordSystemInfo.Matrix) - _InvertedViewMat.getPos()) * _InvCurViewDist;
    // Compares the depth along the view direction, as a share of the current view distance. With a
    // ratio of 0.5, a depth of 30 out of 50 gives 0.6 and so level 2. The absolute value treats a
    // system behind the eye like one in front.
    return _LOD2Ratio < std::fabs(_InvertedViewMat.getJ().dot(v)) ? 2 : 1;
}

// Gives v and offset such that dot(v, p) + offset is the depth of p as a share of the current view
// distance. For a basis scaled by 2 and centred on the eye, looking along x with an inverse of
// 0.01, v.x is 0.02, so p.x = 10 gives 0.2: a depth of 20 out of 100.
void CParticleSystem::getLODVect(CVector &v, float &offset, PSMatrixMode matrixMode) const
{
    // The depth of a position p of the basis L is dot(L p - E, J), so its vector is J taken back through the transpose
    // of L: the inverse of L gives it only for a basis that keeps lengths, and models are scaled.
    const CMatrix *toWorld = nullptr;
    switch (matrixMode)
    {
    case PSSystemBasis:
        toWorld = &getSysMat();
        break;
    case PSWorldBasis:
        toWorld = &CMatrix::Identity;
        break;
    case PSUserBasis:
        toWorld = &getUserMatrix();
        break;
    default:
        // An unknown mode is reported, and both outputs are still written, so that each position
        // gets a depth of 0.
        kvassertAs(false, "0");
        v = CVector::Null;
        offset = 0;
        return;
    }
    const CVector viewDirection = _InvertedViewMat.getJ();
    v = CVector(toWorld->getI().dot(viewDirection), toWorld->getJ().dot(viewDirection),
                toWorld->getK().dot(viewDirection)) *
        _InvCurViewDist;
    offset = (toWorld->getPos() - _InvertedViewMat.getPos()).dot(viewDirection) * _InvCurViewDist;
}

void CParticleSystem::updateColor(float distance)
{
    // Goes by the maximum view distance, not the current one, so a triangle budget does not alter
    // the colour.
    if (_DistanceColorScheme)
        _GlobalColor = _DistanceColorScheme->get(viewDistanceRatio(distance, _InvMaxViewDist));
    else
        _GlobalColor = CRGBA::White;
    // The user colour goes in before the lit colour is derived, so the lit colour carries it too.
    _GlobalColor.modulate(_GlobalColor, _UserColor);
    _LitGlobalColor.modulate(_GlobalColor, _LightingColor);
}

void CParticleSystem::setColorAttenuationScheme(std::unique_ptr<CPSAttribMaker<CRGBA>> scheme)
{
    kvassert(!scheme || takesDistance(*scheme));
    // A scheme whose input is not a distance is dropped and the one in use stays. Null passes, and
    // makes updateColor start from white.
    if (scheme && !takesDistance(*scheme))
        return;
    _DistanceColorScheme = std::move(scheme);
}

// Load balancing

void CParticleSystem::updateNumWantedTris()
{
    // The sum is cached for the two functions below, so it has to be renewed when the processes'
    // needs change.
    _NumWantedTris = 0;
    for (const auto &process : _ProcessVect)
        _NumWantedTris += process->getNumWantedTris();
}

float CParticleSystem::getWantedTrisAtDistance(float distance) const
{
    // Past the maximum view distance the formula below would turn negative.
    if (!_LoadBalancing || distance > _MaxViewDist)
        return 0;
    // Falls off linearly: 1000 wanted triangles with a view distance of 100 give 750 at a distance
    // of 25.
    return (1.f - distance * _InvMaxViewDist) * float(_NumWantedTris);
}

void CParticleSystem::setTriangleBudget(uint32 numFaces)
{
    // Starts again from the full view distance, so the cut of an earlier budget does not linger,
    // even when load balancing is off.
    _InvCurViewDist = _InvMaxViewDist;
    if (!_LoadBalancing)
        return;
    const float distance = getDistanceToEye();
    const float wantedAtDistance = getWantedTrisAtDistance(distance);
    // The cap is the largest float below 2^32; converting a greater value to uint32 would be
    // undefined. NaN fails the test and gives 0.
    const uint32 wanted = wantedAtDistance > 0 ? uint32(std::min(wantedAtDistance, 4294967040.f)) : 0;
    // Solves the linear fall-off for the inverse distance that meets the budget. With 1000
    // triangles, a distance of 50 and a budget of 250, it is 750 / (1000 * 50) = 0.015, and 1 - 50
    // * 0.015 = 0.25 gives 250 again. The lower bound on the distance keeps the divisor away from
    // 0.
    if (numFaces < wanted && wanted != 0 && _NumWantedTris != 0 && distance >= 1e-4f)
        _InvCurViewDist =
            float(_NumWantedTris - std::min(numFaces, _NumWantedTris)) / (float(_NumWantedTris) * distance);
}

// Box and drawing queries

bool CParticleSystem::hasOpaqueObjects() const
{
    return anyBound(_ProcessVect,
                    [](const CPSLocatedBindable &bindable)
                    {
                        const CPSParticle *particle = asParticle(bindable);
                        return particle && particle->hasOpaqueFaces();
                    });
}

bool CParticleSystem::hasTransparentObjects() const
{
    return anyBound(_ProcessVect,
                    [](const CPSLocatedBindable &bindable)
                    {
                        const CPSParticle *particle = asParticle(bindable);
                        return particle && particle->hasTransparentFaces();
                    });
}

bool CParticleSystem::hasLightableObjects() const
{
    // Forced lighting answers for the whole system, without a look at its particles.
    if (_ForceGlobalColorLighting)
        return true;
    return anyBound(_ProcessVect,
                    [](const CPSLocatedBindable &bindable)
                    {
                        const CPSParticle *particle = asParticle(bindable);
                        return particle && (particle->hasLightableFaces() || particle->usesGlobalColorLighting());
                    });
}

bool CParticleSystem::hasParticles() const
{
    return std::any_of(_ProcessVect.begin(), _ProcessVect.end(),
                       [](const auto &process) { return process->hasParticles(); });
}

bool CParticleSystem::hasEmitters() const
{
    return std::any_of(_ProcessVect.begin(), _ProcessVect.end(),
                       [](const auto &process) { return process->hasEmitters(); });
}

// User parameters

void CParticleSystem::setUserParam(uint32 userParamIndex, float value)
{
    kvassert(userParamIndex < MaxPSUserParam);
    // Tested again after the assertion, so that an index out of range writes nothing.
    if (userParamIndex < MaxPSUserParam)
        // Written so that NaN gives 0 too: a parameter scales the schemes' inputs.
        _UserParam[userParamIndex] = value > 0 ? std::min(value, 1.f) : 0;
}

float CParticleSystem::getUserParam(uint32 userParamIndex) const
{
    kvassert(userParamIndex < MaxPSUserParam);
    return userParamIndex < MaxPSUserParam ? _UserParam[userParamIndex] : 0.f;
}

// Plain state

void CParticleSystem::setSystemDate(float date)
{
    if (date == _SystemDate)
        return;
    _SystemDate = date;
    // The processes hear of a real change only, and after the new date is stored, so they can read
    // it from the system.
    for (const auto &process : _ProcessVect)
        process->systemDateChanged();
}

void CParticleSystem::setCurrentEditedElement(CPSLocated *located, uint32 index, CPSLocatedBindable *bindable)
{
    // All three change together, so no index or bindable stays behind from an earlier selection.
    _EditedLocated = located;
    _EditedIndex = index;
    _EditedBindable = bindable;
}

void CParticleSystem::setMinAutoLODEmitRatio(float ratio)
{
    // Written so that NaN gives 0 too.
    _MinAutoLODEmitRatio = ratio > 0 ? std::min(ratio, 1.f) : 0;
}

void CParticleSystem::setupAutoLOD(float start, uint8 exponent)
{
    _AutoLODStart = start;
    _AutoLODExponent = exponent;
}

void CParticleSystem::setTimeThreshold(float seconds)
{
    // The record holds a finite step only.
    kvassert(seconds >= ShortestTimeThreshold && std::isfinite(seconds));
    // A refused value leaves the former threshold in force; NaN fails the comparison and is
    // refused too.
    if (seconds >= ShortestTimeThreshold && std::isfinite(seconds))
        _TimeThreshold = seconds;
}

void CParticleSystem::setMaxIntegrationSteps(uint32 steps)
{
    kvassert(steps >= 1);
    // A count of 0 is reported and then raised to 1.
    _MaxIntegrationSteps = std::max<uint32>(steps, 1);
}

void CParticleSystem::setMaxViewDist(float distance)
{
    // The record holds the inverse, which must be finite.
    kvassert(distance > 0 && std::isfinite(1.f / distance));
    // A distance such as 1e-39 is positive, yet its inverse exceeds what a float holds, so it is
    // refused and the former distances stay.
    if (!(distance > 0 && std::isfinite(1.f / distance)))
        return;
    _MaxViewDist = distance;
    _InvMaxViewDist = 1.f / distance;
    // Drops the cut made by a triangle budget until setTriangleBudget is called again.
    _InvCurViewDist = _InvMaxViewDist;
}

} // namespace KV3D
