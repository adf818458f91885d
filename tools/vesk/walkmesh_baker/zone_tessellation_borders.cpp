// From surfaces to smooth borders.

#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/misc/log/debug.h"

#include <span>

namespace KVVESK
{

namespace
{

/// Borders beside a wall or another zone stay nearer to the triangles' edges.
constexpr float OuterThresholdFactor = 0.2f;

/// Knows of each surface whether its borders cross, without checking those again that have not changed.
class CConsistencyWatch
{
public:
    /// Given no surfaces, it does nothing.
    explicit CConsistencyWatch(std::span<const CComputableSurface> surfaces) : _Surfaces(surfaces)
    {
        // The flags keep the order of the surfaces, so a surface's index finds its flag too.
        for (const CComputableSurface &surface : surfaces)
            _Consistent.push_back(surface.checkConsistency());
    }

    /// A border counts for the surface on its left only.
    void noteChange(const CComputableSurfaceBorder &border)
    {
        // With no surfaces given, every index fails here, which is how switched-off checks cost
        // nothing. It also keeps a negative side from being used as an index.
        if (!isIndexOf(border.Left, _Surfaces))
            return;
        const CComputableSurface &surface = _Surfaces[border.Left];
        // While a surface is consistent, only the border that changed can have brought in a
        // crossing, so looking around it is enough. Once a surface is inconsistent it needs the
        // full check, since the change may have removed one crossing and left another.
        _Consistent[border.Left] =
            _Consistent[border.Left] ? surface.checkConsistencyAround(border) : surface.checkConsistency();
    }

    void warnOfSides(const char *format, size_t borderId, const CComputableSurfaceBorder &border) const
    {
        for (const sint32 side : {border.Left, border.Right})
        {
            if (isIndexOf(side, _Surfaces) && !_Consistent[side])
                kvwarning(format, int(borderId), side);
        }
    }

private:
    // Only a view: the surfaces must stay where they are while the watch lives.
    std::span<const CComputableSurface> _Surfaces;
    std::vector<bool> _Consistent;
};

} // namespace

void CZoneTessellation::generateBorders(float threshold)
{
    if (_Settings.Verbose)
        kvinfo("generate tessellation borders");
    for (CComputableSurface &surface : Surfaces)
        surface.buildBorders(*this);
    smoothBorders(threshold);
}

void CZoneTessellation::smoothBorders(float threshold)
{
    if (_Settings.Verbose)
        kvinfo("smooth borders");

    // The watch is built after the borders, because its constructor checks each surface at once.
    CConsistencyWatch watch({Surfaces.data(), _Settings.CheckConsistency ? Surfaces.size() : 0});
    int totalBefore = 0;
    int totalAfter = 0;
    for (size_t id = 0; id < Borders.size(); ++id)
    {
        CComputableSurfaceBorder &border = Borders[id];
        watch.warnOfSides("Before smooth of border '%d', surface '%d' not consistent", id, border);
        const int before = int(border.Vertices.size());
        if (_Settings.SmoothBorders)
        {
            // Surfaces outside the centre zone have ids from -1024 downwards, so a border with
            // them counts as outer, just as one with a wall does. A threshold of 0.5 becomes 0.1
            // there.
            border.smooth(border.Right < 0 ? threshold * OuterThresholdFactor : threshold);
            watch.noteChange(border);
            if (_Settings.Verbose)
                kvinfo("smoothed border %d-%d: %d -> %d", border.Left, border.Right, before,
                       int(border.Vertices.size()));
        }
        // This follows the smoothing, which can change the vertices, and stands outside the
        // condition so that unsmoothed borders get a length too.
        border.computeLength();
        totalBefore += before;
        totalAfter += int(border.Vertices.size());
        watch.warnOfSides("After smooth of border '%d', surface '%d' not consistent", id, border);
    }

    if (_Settings.Verbose)
    {
        // From 200 vertices to 150 this gives 25.0; without vertices it gives 0 instead of
        // dividing by zero.
        const double reduction = totalBefore > 0 ? (1 - double(totalAfter) / totalBefore) * 100 : 0;
        kvinfo("smooth process: %d -> %d (%.1f percent reduction)", totalBefore, totalAfter, reduction);
    }
}

} // namespace KVVESK
