#pragma once

#include "wyx/3d/types.h"

namespace KVMISC
{
class CAxisBox;
}

#include <array>
#include <string>

namespace KV3D
{

class CFontGenerator;
class CGlyphCacheManager;
class IDriver;

/// The static utilities of the particle code: fast trigonometric tables and the frame built around a direction.
class CPSUtil
{
public:
    /// Entries of the cosine and sine tables; one step is 2 pi / TableSize.
    static constexpr uint32 TableSize = 256;

    /// Registers every stored particle class, runs the one-time set-ups of the particle kinds and of the forces, and
    /// builds the tables below. Once per process. The kinds' and the forces' tables draw from the engine's random
    /// generator, so they follow from its state at this point.
    static void registerParticleClasses();

    /// Fills both tables. Run once at the end of the particle class registration; running it again changes nothing.
    static void buildCosSinTables();

    /// cos(2 pi index / 256) and sin of the same, read from the tables; the index wraps every 256 steps. Asserts that
    /// the tables are built, and answers 0 when they are not.
    static float getCos(sint32 index);
    static float getSin(sint32 index);

    /// Sets the rotation of `dest` to an orthonormal frame whose K axis is `v` normalised; I and J span the plane
    /// across it. The translation of `dest` is kept. A null `v` gives a null frame.
    static void buildBasisFromVector(const CVector &v, CMatrix &dest);

    // Line drawings of the tools' display, in the driver's current model matrix unless said otherwise.

    /// The twelve edges of an axis-aligned box.
    static void drawBox(IDriver &driver, const KVMISC::CAxisBox &box, CRGBA color);
    /// A line from `start`, `size` along `direction`, with a pyramid at its end.
    static void drawArrow(IDriver &driver, const CVector &start, const CVector &direction, float size, CRGBA shaftColor,
                          CRGBA headColor);
    /// Sets the model matrix to `modelMatrix`, then draws the three axes of `basis` and their labels.
    static void drawBasis(IDriver &driver, const CMatrix &modelMatrix, const CMatrix &basis, float scale,
                          CFontGenerator &fontGenerator, CGlyphCacheManager &fontManager);
    /// A label facing the viewer, centred on `position`. Changes the model matrix.
    static void print(IDriver &driver, const std::string &text, CFontGenerator &fontGenerator,
                      CGlyphCacheManager &fontManager, const CVector &position, float size, CRGBA color);
    /// The faces of a cube, each cut into `subdivisions` squared cells, projected on the sphere: 12 n² lines.
    static void drawSphere(IDriver &driver, float radius, const CVector &centre, uint32 subdivisions, CRGBA color);
    /// A circle in the plane of the I and J axes of `basis`: `subdivisions` lines.
    static void drawDisc(IDriver &driver, float radius, const CVector &centre, const CMatrix &basis,
                         uint32 subdivisions, CRGBA color);
    /// An elliptic cylinder along the K axis of `basis`, of radii `dimensions.x` and `.y`, half height `.z`: both
    /// rims and one side line for each of the `subdivisions` segments.
    static void drawCylinder(IDriver &driver, const CVector &centre, const CMatrix &basis, const CVector &dimensions,
                             uint32 subdivisions, CRGBA color);
    static void drawQuad(IDriver &driver, const CVector &c1, const CVector &c2, const CVector &c3, const CVector &c4,
                         CRGBA color);

private:
    static std::array<float, TableSize> _CosTable;
    static std::array<float, TableSize> _SinTable;
    static bool _CosTableInitialized;
};

} // namespace KV3D
