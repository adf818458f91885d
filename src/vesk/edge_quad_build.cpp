/*
 * Builds the grid of outer-edge entries for one instance by walking its outline in short samples
 * over the world. Each sample is swept as a small disc, and the contacts cut it into pieces that
 * lie over one surface. A piece finds or adds its entry and records it in the grid cells that it
 * touches. The cell lists are gathered first and packed into the quad at the end, after the linked
 * doors are logged.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/edge_quad.h"
#include "wyx/vesk/global_retriever.h"

#include <algorithm>
#include <utility>

namespace KVVESK
{

namespace
{

constexpr float SampleLength = 0.1f;
constexpr float SampleRadius = 0.01f;

/// One end of a sample.
struct CSamplePoint
{
    CVector Local;
    CVector World;
    CInstancePosition Ground;
};

void warnOfContext()
{
    kvwarning("In KVVESK::CEdgeQuad::build()");
}

} // namespace

/// Sweeps a small disc along each outer edge, and notes every surface that it passes over.
class CEdgeQuad::CBuilder
{
public:
    CBuilder(CEdgeQuad &quad, const COuterEdgeMesh &mesh, const CGlobalRetriever &world, CCollisionScratch &scratch,
             uint32 instanceId)
        : _Quad(quad), _Mesh(mesh), _Edges(mesh.getEdges()), _World(world), _Scratch(scratch),
          _InstanceId(sint32(instanceId)), _Origin(world.getInstance(instanceId).getOrigin())
    {
    }

    void build()
    {
        // The last edge only supplies the end point of the one before it, so the loops stop short
        // of it.
        CPointBounds bounds;
        for (size_t edge = 0; edge + 1 < _Edges.size(); ++edge)
            bounds.add(_Edges[edge].Start);
        // The cell lists have to exist before the first piece is recorded in them.
        _Lists = _Quad.cover(bounds.getBox());

        for (size_t edge = 0; edge + 1 < _Edges.size(); ++edge)
        {
            // An edge marked LoopEnd is no part of the outline: the next edge's start belongs to
            // another loop.
            if (_Edges[edge].Link != COuterEdge::LoopEnd)
                sampleEdge(uint16(edge));
        }
        reportDoors();
        _Quad.pack(_Lists);
    }

private:
    CSamplePoint getSamplePoint(uint16 edge, float along) const
    {
        const CVector &start = _Edges[edge].Start;
        const CVector &end = _Edges[edge + 1].Start;
        CSamplePoint point{blendVector(start, end, along), blendVector(start + _Origin, end + _Origin, along)};
        point.Ground = _World.retrievePosition(point.World);
        point.Ground.Local.Estimation.z = _World.getSurfaceHeight(point.Ground);
        return point;
    }

    void sampleEdge(uint16 edge)
    {
        // The edge before the first one is the last but one in the list, since the last is only an
        // end point.
        const COuterEdge &previous = _Edges[edge > 0 ? edge - 1 : _Edges.size() - 2];
        const bool nearDoor = _Edges[edge].Link != COuterEdge::Wall || previous.Link != COuterEdge::Wall;
        const float length = (_Edges[edge + 1].Start - _Edges[edge].Start).norm();
        // The extra step means that even an edge of no length gets one sample, and that samples
        // stay within SampleLength. A length of 0.35 gives 3 + 1 = 4 steps of 0.0875.
        const sint64 steps = sint64(KVMISC::truncateToInt(length / SampleLength)) + 1;

        CSamplePoint start = getSamplePoint(edge, 0);
        for (sint64 step = 1; step <= steps; ++step)
        {
            const CSamplePoint end = getSamplePoint(edge, float(step) / float(steps));
            // Edges at or just after a door are swept forwards and others backwards. If the chosen
            // start has no instance under it, the sweep runs from the other end, since it needs a
            // position to start from.
            const CSamplePoint *from = nearDoor ? &start : &end;
            const CSamplePoint *to = nearDoor ? &end : &start;
            if (from->Ground.InstanceId == -1)
                std::swap(from, to);
            sweepSample(edge, *from, *to);
            start = end;
        }
    }

    void sweepSample(uint16 edge, const CSamplePoint &from, const CSamplePoint &to)
    {
        // Null means the sweep gave no result, and the sample then adds nothing. This differs from
        // an empty list, which means one surface all along.
        const auto *found = _World.testRoundMove(from.Ground, to.World - from.World, SampleRadius, _Scratch);
        if (!found)
            return;
        std::span<const CContactDesc> contacts = *found;
        if (_Edges[edge].isDoor() && !contacts.empty())
        {
            warnOfContext();
            kvwarning("ERROR: exterior edge %d with interior link crosses some surfaces", edge);
            // Without its contacts, the whole sample is linked to the surface where the sweep
            // began.
            contacts = {};
        }

        const auto getPoint = [&](double time) { return from.Local + (to.Local - from.Local) * float(time); };
        // Contacts are taken in order of time, and each one ends the piece before it. With
        // contacts at 0.3 and 0.7, the starting surface gets 0 to 0.3, the first contact's surface
        // 0.3 to 0.7 and the second's 0.7 to 1.
        CContactDesc current{.Time = 0, .Surface = from.Ground.getSurfaceRef()};
        for (const CContactDesc &next : contacts)
        {
            addPiece(edge, current.Surface, getPoint(current.Time), getPoint(next.Time));
            current = next;
        }
        addPiece(edge, current.Surface, getPoint(current.Time), getPoint(1));
    }

    void addPiece(uint16 edge, const CSurfaceRef &exterior, const CVector &start, const CVector &end)
    {
        // The interior side is filled in for doors only; a plain wall keeps the default one.
        COuterEdgeEntry wanted{.OuterEdge = edge, .Exterior = exterior};
        if (_Edges[edge].isDoor())
        {
            const COuterEdgeLink link = _Mesh.getLink(_Edges[edge].Link);
            wanted.InteriorChain = link.ChainId;
            wanted.Interior = {_InstanceId, link.SurfaceId};
        }

        const uint16 entry = findOrAddEntry(wanted);
        _Quad.forEachCell(_Quad.getEdgeRange(start, end, false),
                          [&](size_t cell)
                          {
                              // Neighbouring samples often share both entry and cell, and a cell
                              // should name an entry once.
                              if (std::ranges::find(_Lists[cell], entry) == _Lists[cell].end())
                                  _Lists[cell].push_back(entry);
                          });
    }

    // An entry stands for one pair of outer edge and exterior surface, so an edge that passes over
    // three surfaces gets three entries.
    uint16 findOrAddEntry(const COuterEdgeEntry &wanted)
    {
        // Edges are sampled in order, so the entries of this one are the last.
        std::vector<COuterEdgeEntry> &entries = _Quad._Entries;
        for (size_t i = entries.size(); i-- > 0 && entries[i].OuterEdge == wanted.OuterEdge;)
        {
            if (entries[i].Exterior != wanted.Exterior)
                continue;
            if (entries[i] != wanted)
            {
                warnOfContext();
                kverror("exterior edge %d has different interior linkage", wanted.OuterEdge);
            }
            return uint16(i);
        }
        // Records are 16 bits wide and NoIndex is kept for none, so the last usable index is
        // NoIndex - 1.
        if (entries.size() >= NoIndex)
            throw KVMISC::Exception("The outline of instance %d meets too many surfaces", _InstanceId);
        entries.push_back(wanted);
        return uint16(entries.size() - 1);
    }

    void reportDoors() const
    {
        const auto isMissing = [](const CSurfaceRef &side)
        { return side.RetrieverInstanceId == -1 || side.SurfaceId == -1; };

        kvinfo("Built ExteriorEdgeQuad, linked following doors:");
        for (size_t i = 0; i < _Quad._Entries.size(); ++i)
        {
            const COuterEdgeEntry &entry = _Quad._Entries[i];
            if (!_Edges[entry.OuterEdge].isDoor())
                continue;
            if (isMissing(entry.Interior) || isMissing(entry.Exterior))
                kvwarning("In KVVESK::CEdgeQuad::build(): exterior door %d has corrupted link", int(i));
            else
                kvinfo("Inst=%d ExtEdge=%d IntInst=%d IntSurf=%d IntChain=%d ExtInst=%d ExtSurf=%d", _InstanceId,
                       entry.OuterEdge, entry.Interior.RetrieverInstanceId, entry.Interior.SurfaceId,
                       entry.InteriorChain, entry.Exterior.RetrieverInstanceId, entry.Exterior.SurfaceId);
        }
    }

    CEdgeQuad &_Quad;
    const COuterEdgeMesh &_Mesh;
    const std::vector<COuterEdge> &_Edges;
    const CGlobalRetriever &_World;
    CCollisionScratch &_Scratch;
    sint32 _InstanceId;
    CVector _Origin;
    TCellLists _Lists;
};

void CEdgeQuad::build(const COuterEdgeMesh &mesh, const CGlobalRetriever &world, CCollisionScratch &scratch,
                      uint32 instanceId)
{
    // Entries are appended during the build, so those of an earlier one must go first.
    clear();
    CBuilder(*this, mesh, world, scratch, instanceId).build();
}

} // namespace KVVESK
