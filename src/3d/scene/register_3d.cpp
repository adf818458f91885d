/*
 * Enters the 3D classes in CClassRegistry, each under a string name. register3dSerialClasses is
 * the entry point: it runs the texture, track, particle and shape groups in turn, adds the packed
 * zones and remembers that it is done, so that later calls return at once.
 */
#include "wyx/3d/scene/register_3d.h"

#include "wyx/3d/animation/track.h"
#include "wyx/3d/effect/flare_shape.h"
#include "wyx/3d/effect/seg_remanence_shape.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mesh/mesh_multi_lod.h"
#include "wyx/3d/mesh/mesh_vp_per_pixel_light.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/mrm/mesh_mrm_skinned.h"
#include "wyx/3d/packed_zone/packed_zone.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/skeleton/skeleton_shape.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/texture/texture_blend.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/3d/texture/texture_cube.h"
#include "wyx/3d/texture/texture_emboss.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/texture/texture_font.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/3d/texture/texture_multi_file.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/3d/water/wave_maker.h"
#include "wyx/misc/stream/class_registry.h"

using KVMISC::CClassRegistry;

namespace KV3D
{

namespace
{

void registerTextures()
{
    // The name is a separate string, not derived from the type: renaming a C++ class does not
    // change what it is registered as.
    CClassRegistry::registerClass<CTextureFile>("CTextureFile");
    CClassRegistry::registerClass<CTextureBlank>("CTextureBlank");
    CClassRegistry::registerClass<CTextureMem>("CTextureMem");
    CClassRegistry::registerClass<CTextureFont>("CTextureFont");
    CClassRegistry::registerClass<CTextureGrouped>("CTextureGrouped");
    CClassRegistry::registerClass<CTextureCube>("CTextureCube");
    CClassRegistry::registerClass<CTextureBump>("CTextureBump");
    CClassRegistry::registerClass<CTextureEmboss>("CTextureEmboss");
    CClassRegistry::registerClass<CTextureBlend>("CTextureBlend");
    CClassRegistry::registerClass<CTextureMultiFile>("CTextureMultiFile");
}

/// The shapes, their geometries and the vertex programs of meshes.
void registerShapes()
{
    // CMesh, CMeshMRM and CMeshMRMSkinned each have a geometry class, which needs an entry of its
    // own beside theirs.
    CClassRegistry::registerClass<CMesh>("CMesh");
    CClassRegistry::registerClass<CMeshGeom>("CMeshGeom");
    CClassRegistry::registerClass<CSkeletonShape>("CSkeletonShape");
    CClassRegistry::registerClass<CMeshMRM>("CMeshMRM");
    CClassRegistry::registerClass<CMeshMRMGeom>("CMeshMRMGeom");
    CClassRegistry::registerClass<CMeshMRMSkinned>("CMeshMRMSkinned");
    CClassRegistry::registerClass<CMeshMRMSkinnedGeom>("CMeshMRMSkinnedGeom");
    CClassRegistry::registerClass<CMeshMultiLod>("CMeshMultiLod");
    CClassRegistry::registerClass<CFlareShape>("CFlareShape");
    CClassRegistry::registerClass<CWaterShape>("CWaterShape");
    CClassRegistry::registerClass<CWaveMakerShape>("CWaveMakerShape");
    CClassRegistry::registerClass<CSegRemanenceShape>("CSegRemanenceShape");
    CClassRegistry::registerClass<CMeshVPWindTree>("CMeshVPWindTree");
    CClassRegistry::registerClass<CMeshVPPerPixelLight>("CMeshVPPerPixelLight");
}

} // namespace

void register3dSerialClasses()
{
    // A plain flag without a lock: two threads must not make the first call at the same time.
    static bool registered = false;
    if (registered)
        return;

    registerTextures();
    registerTrackClasses();
    // Besides registering classes, this builds the cosine and sine tables; until it has run,
    // CPSUtil::getCos and getSin assert and return 0.
    CPSUtil::registerParticleClasses();
    registerShapes();
    CClassRegistry::registerClass<CPackedZone16>("CPackedZone16");
    CClassRegistry::registerClass<CPackedZone32>("CPackedZone32");
    // Set last: if a step throws, the flag stays false and the next call starts again from the
    // textures.
    registered = true;
}

} // namespace KV3D
