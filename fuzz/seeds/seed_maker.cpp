// seed_maker FOLDER: writes a few valid files of each family that the sample world has too few of, or none, for the
// fuzz targets to start from. fuzz/make_corpora runs it.
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/progressive_meshes.h"
#include "support/3d/tile_banks.h"
#include "support/3d/vegetables.h"
#include "support/3d/zones.h"
#include "support/packs.h"
#include "support/records.h"
#include "support/vesk/collision_meshes.h"
#include "support/vesk/worlds.h"
#include "wyx/3d/animation/animation.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/skeleton_weight.h"
#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/animation/track_keyframer.h"
#include "wyx/3d/animation/track_sampled.h"
#include "wyx/3d/effect/flare_shape.h"
#include "wyx/3d/effect/seg_remanence_shape.h"
#include "wyx/3d/mesh/mesh_vp_per_pixel_light.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/packed_zone/packed_zone.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_light.h"
#include "wyx/3d/particle/behaviour/ps_sound.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/3d/particle/kinds/ps_mesh.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/makers/plane_basis_follow_speed.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_blend.h"
#include "wyx/3d/texture/texture_bump.h"
#include "wyx/3d/texture/texture_cube.h"
#include "wyx/3d/texture/texture_emboss.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/3d/texture/texture_multi_file.h"
#include "wyx/3d/tile/tile_vegetable_desc.h"
#include "wyx/3d/water/water_pool_manager.h"
#include "wyx/3d/water/wave_maker.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/sheet_id.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/stream/o_xml.h"
#include "wyx/misc/translation/i18n.h"
#include "wyx/misc/translation/phrase_file.h"
#include "wyx/misc/translation/string_file.h"
#include "wyx/misc/translation/worksheet.h"
#include "wyx/plor/land_region.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

class CSeedFolder
{
public:
    explicit CSeedFolder(std::string folder) : _Folder(std::move(folder)) {}

    std::string path(const std::string &name) const
    {
        const std::string path = _Folder + '/' + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }

    void write(const std::string &name, const Bytes &bytes) const { writeWholeFile(path(name), bytes); }
    void write(const std::string &name, std::string_view text) const { writeWholeFile(path(name), text); }

private:
    std::string _Folder;
};

// The XML form of a record, which the readers of the binary one also take.
template <class T>
void writeXmlRecord(const std::string &path, T &record)
{
    writeFile(path,
              [&](COFile &file)
              {
                  COXml xml;
                  xml.init(file);
                  record.serial(xml);
                  xml.flush();
              });
}

void writeCollisionMeshes(const CSeedFolder &seeds)
{
    seeds.write("room.cmb", roomMeshFile({0, 0, 0}));
    seeds.write("room_far.cmb", roomMeshFile({1200, -800, 12}));
}

/// The world that the global retriever's target reads against its bank of these four zones.
void writeWorlds(const CSeedFolder &seeds)
{
    const CFlatWorld world(2, 2, makeFlatZone({rectangle(-10, -10, 10, 10)}, {rectangle(30, 30, 50, 50)}));
    seeds.write("flat.gr", storedBytes(world.World));
}

void writeFarBanks(const CSeedFolder &seeds)
{
    KV3D::CFarTileBank bank = plainFarBank(smallTileBank());
    writeRecord(seeds.path("small.farbank"), bank);
}

/// JPEG pictures in colour and in grey, which the sample world has none of. The pixels vary so that the coder keeps
/// more than one colour.
void writePictures(const CSeedFolder &seeds)
{
    for (const auto &[name, format] :
         {std::pair{"ramp.jpg", CBitmap::RGBA}, std::pair{"ramp_grey.jpg", CBitmap::Luminance}})
    {
        CBitmap picture;
        picture.resize(16, 8, format);
        CBitmap::TLevel &pixels = picture.getPixels();
        for (size_t index = 0; index < pixels.size(); ++index)
            pixels[index] = uint8(index * 37 % 256);
        writeFile(seeds.path(name),
                  [&](COFile &file)
                  {
                      if (!picture.writeJPG(file))
                          throw Exception(std::string("could not code ") + name);
                  });
    }
}

void writeArchives(const CSeedFolder &seeds)
{
    seeds.write("empty.vpa", archiveOf({}));
    seeds.write("two.vpa", archiveOf({{"readme.txt", "valley\n"}, {"shapes/house.shape", std::string(40, '\x07')}}));
}

void writeBundles(const CSeedFolder &seeds)
{
    seeds.write("empty.xml_pack", bundleOf({}));
    seeds.write(
        "two.xml_pack",
        bundleOf({{"item.dfn", "<?xml version=\"1.0\"?>\n<DFN>\n</DFN>\n"},
                  {"level.typ", "<?xml version=\"1.0\"?>\n<TYPE Type=\"UnsignedInt\" Min=\"0\" Max=\"9\"/>\n"}}));
}

void writeSheetTables(const CSeedFolder &seeds)
{
    // An identifier is the number of a sheet of its type above the type in the low byte.
    seeds.write("sheets_a/sheet_id.bin",
                sheetTableOf(
                    {{0, "unknown.unknown"}, {0x100, "sword.item"}, {0x200, "axe.item"}, {0x101, "valley.continent"}}));
    seeds.write("sheets_b/sheet_id.bin", sheetTableOf({{0x300, "a.creature"}, {0xFFFFFF02, "last.sound"}}));
}

KVPLOR::CLandRegion smallRegion()
{
    KVPLOR::CLandRegion region;
    region.placeCell(0, 0, 1, 2, "grass_a");
    region.placeCell(1, -1, 0, 0, "rock_b");
    region.setRotAt(1, -1, 2);
    region.setMatNameAt(0, 0, 1, "rock");
    region.setCutEdgeAt(0, 0, 3, 1);
    return region;
}

void writeLandRegions(const CSeedFolder &seeds)
{
    KVPLOR::CLandRegion region = smallRegion();
    writeRecord(seeds.path("binary.land"), region);
    writeXmlRecord(seeds.path("xml.land"), region);
}

void writeWords(const CSeedFolder &seeds)
{
    seeds.write("words/item_words_en.txt", "*HASH_VALUE\titem ID\tname\r\n_0\tsword\tSword\r\n_0\taxe\tAxe\r\n");
    CI18N::saveTextFile(seeds.path("words/place_words_en.txt"), u"id\tname\r\ntown\tCité\r\n\"a\tb\"\t\"\"q\"\"\r\n");
}

/// asset_syncer's ignore list, and name_harvester's three lists as the one input of its target, apart by a zero byte.
void writeNameLists(const CSeedFolder &seeds)
{
    seeds.write("ignore_list.txt", "maps/rock.dds\nshapes/old tree.shape\n\nreadme.txt\n");
    using namespace std::string_view_literals;
    seeds.write("harvest.name_lists", ".tga\n.dds\n.shape\0scanned.shape\nabsent.ps\n\0maps/rock_a.dds\n  tree.shape \n"
                                      "unused.dds\nbad name.tga\nnoext\n"sv);
}

/// A welded zone as it is without its height map, which the walkable surfaces are measured on.
void writeZonesWithoutHeightMap(const CSeedFolder &seeds)
{
    writeZone(describeZone(zoneIdAt(1, 1), {.Height = flatGround}), seeds.path("zones"), ".zonenhw");
}

void writeTranslations(const CSeedFolder &seeds)
{
    std::vector<STRING_MANAGER::TStringEntry> strings = {{"sword", u"[Sword]\\n", {}, u"// a sword\r\n", 0},
                                                         {"axe", u"Axe\tone", {}, {}, 0}};
    CI18N::saveTextFile(seeds.path("strings_en.uxt"), STRING_MANAGER::formatStringFile(strings, true));

    std::vector<STRING_MANAGER::TPhraseEntry> phrases;
    STRING_MANAGER::readPhraseFileFromString(u"HIT (item i)\r\n{\r\n\t(i = 1) one [a hit]\r\n\t[hits]\r\n}\r\n",
                                             "phrases", phrases, true);
    CI18N::saveTextFile(seeds.path("phrases_en.uxt"), STRING_MANAGER::formatPhraseFile(phrases, false), false);

    STRING_MANAGER::TWorksheet sheet;
    STRING_MANAGER::readExcelSheet(u"id\tname\r\nk\tword\r\n", sheet);
    STRING_MANAGER::rehashWorksheet(sheet, true);
    CI18N::saveTextFile(seeds.path("table_en.uxt"), STRING_MANAGER::formatWorksheet(sheet));

    seeds.write("preprocessed_en.uxt", "#define A\r\n#ifdef A\r\nlabel [text]\r\n#endif\r\n#optional \"none.uxt\"\r\n"
                                       "/* note */ other [more] // end\r\n");
}

/// Classes of every primitive type and parameter type, with choices, defaults, children, a parent and a configuration:
/// the sample world's class file declares none.
void writePrimitiveClasses(const CSeedFolder &seeds)
{
    seeds.write("every_classes.xml", R"(<?xml version="1.0"?>
<WYX_PLOR_PRIMITIVE_CLASS>
  <ALIAS_DYNAMIC_BITS BIT_COUNT="12"/>
  <PRIMITIVE CLASS_NAME="root" TYPE="node" R="10" G="20" B="30" A="200" AUTO_INIT="true" DELETABLE="false">
    <PARAMETER NAME="name" TYPE="string" VISIBLE="true" AUTONAME="root_$">
      <DEFAULT_VALUE VALUE="first"/>
    </PARAMETER>
    <STATIC_CHILD CLASS_NAME="spot" NAME="spot">
      <PARAMETER NAME="name"><DEFAULT_VALUE VALUE="here"/></PARAMETER>
    </STATIC_CHILD>
    <DYNAMIC_CHILD CLASS_NAME="route"/>
    <GENERATED_CHILD CLASS_NAME="area"/>
  </PRIMITIVE>
  <PRIMITIVE CLASS_NAME="spot" TYPE="point" COLLISION="true" SHOW_ARROW="true">
    <PARAMETER NAME="kind" TYPE="const_string" SORT_ENTRIES="true" WIDGET_HEIGHT="40">
      <COMBO_VALUES CONTEXT_NAME="default">
        <CONTEXT_VALUE VALUE="tree"/>
        <CONTEXT_VALUE VALUE="rock"/>
      </COMBO_VALUES>
      <COMBO_VALUES CONTEXT_NAME="winter"><CONTEXT_VALUE VALUE="snowman"/></COMBO_VALUES>
      <COMBO_FILES CONTEXT_NAME="default" PRIM_PATH="root.spot"/>
      <COMBO_FILES CONTEXT_NAME="files" PATH="shapes"/>
      <DEFAULT_VALUE VALUE="tree"/>
    </PARAMETER>
    <PARAMETER NAME="open" TYPE="boolean" READ_ONLY="false"><DEFAULT_VALUE VALUE="true"/></PARAMETER>
  </PRIMITIVE>
  <PRIMITIVE CLASS_NAME="route" TYPE="path" LINK_BROTHERS="true" NUMBERIZE="false">
    <PARAMETER NAME="stops" TYPE="string_array" EDITABLE="true" SHOW_HS="true">
      <DEFAULT_VALUE VALUE="a"/>
      <DEFAULT_VALUE VALUE="b"/>
    </PARAMETER>
  </PRIMITIVE>
  <PRIMITIVE CLASS_NAME="area" TYPE="zone" VISIBLE="true" FILE_EXTENSION="primitive" FILE_TYPE="zones">
    <PARAMETER NAME="shape" TYPE="const_string_array" FILENAME="true" LOOKUP="true" FILE_EXTENSION="SHAPE"
      FOLDER="Shapes">
      <DEFAULT_VALUE GEN_ID="true"/>
    </PARAMETER>
  </PRIMITIVE>
  <PRIMITIVE CLASS_NAME="picture" TYPE="bitmap"/>
  <PRIMITIVE CLASS_NAME="id" TYPE="alias"/>
  <PRIMITIVE CLASS_NAME="big_spot" PARENT_CLASS="spot" TYPE="point">
    <PARAMETER NAME="open" TYPE="boolean"><DEFAULT_VALUE VALUE="false"/></PARAMETER>
  </PRIMITIVE>
  <CONFIGURATION NAME="trees" R="0" G="255" B="0">
    <MATCH_GROUP>
      <MATCH NAME="kind" VALUE="tree"/>
      <MATCH NAME="open" VALUE="true"/>
    </MATCH_GROUP>
    <MATCH_GROUP><MATCH NAME="class" VALUE="route"/></MATCH_GROUP>
  </CONFIGURATION>
</WYX_PLOR_PRIMITIVE_CLASS>
)");
}

/// Primitives of every kind and properties of every type: the sample world's file holds one zone with two strings.
void writePrimitives(const CSeedFolder &seeds)
{
    seeds.write("every_kind.primitive", R"(<?xml version="1.0"?>
<PRIMITIVES VERSION="1">
  <ROOT_PRIMITIVE TYPE="CPrimNode">
    <ALIAS LAST_GENERATED="3"/>
    <PROPERTY TYPE="string"><NAME>name</NAME><STRING>everything</STRING></PROPERTY>
    <!-- the whole valley -->
    <CHILD TYPE="point">
      <PT X="12" Y="-30" Z="2"/>
      <ANGLE VALUE="1.5"/>
      <PROPERTY TYPE="string_array"><NAME>tags</NAME><STRING>tree</STRING><STRING>old</STRING></PROPERTY>
    </CHILD>
    <CHILD TYPE="CPrimPath">
      <PT X="0" Y="0" Z="0"/>
      <PT X="40" Y="-10" Z="1"/>
      <PT X="80" Y="-60" Z="3"/>
      <PROPERTY TYPE="color"><NAME>colour</NAME><COLOR R="255" G="128" B="0" A="200"/></PROPERTY>
    </CHILD>
    <CHILD TYPE="zone">
      <PT X="100" Y="-100" Z="0"/>
      <PT X="140" Y="-100" Z="0"/>
      <PT X="120" Y="-140" Z="0"/>
      <PROPERTY TYPE="string"><NAME>class</NAME><STRING>vesk_exclude</STRING></PROPERTY>
    </CHILD>
    <CHILD TYPE="alias"><ALIAS VALUE="2"/></CHILD>
    <CHILD TYPE="node"><CHILD TYPE="node"/></CHILD>
  </ROOT_PRIMITIVE>
</PRIMITIVES>
)");
}

/// A form that inherits the sample world's continent and adds a village of its own, named by formulas and a reference
/// to another value: no form of the sample world names a parent or holds a formula.
void writeForms(const CSeedFolder &seeds)
{
    seeds.write("child.continent", R"(<?xml version="1.0"?>
<FORM>
  <PARENT Filename="valley.continent"/>
  <STRUCT>
    <ARRAY Name="Villages">
      <STRUCT>
        <ATOM Name="Zone" Value="{(1 + 2) * 3.5 / 7 - -1 + floor(sqrt(abs(-17)))}_AC"/>
        <ARRAY Name="IgList">
          <STRUCT><ATOM Name="IgName" Value="barn_{2 &lt;= 3}_&quot;Villages[0].Zone&quot;"/></STRUCT>
          <STRUCT><ATOM Name="IgName" Value="well"/></STRUCT>
        </ARRAY>
      </STRUCT>
    </ARRAY>
  </STRUCT>
</FORM>
)");
}

/// The settings store: section, name and value by line, escaped and separated by tabs.
void writeSettings(const CSeedFolder &seeds)
{
    seeds.write("store/settings", "Sorvin/delta_porter\tSourceDir\t/w/main/src\n"
                                  "Sorvin/delta_porter\tCvsDiffDirLevel\t2\n"
                                  "Sorvin/delta_porter\tToken1\ta\\tb\\\\c\\r\\n\r\n"
                                  "sec\\ttion\tname\tvalue\n");
}

/// What delta_porter's difference command prints: a context difference, of a text and of a file that is not one.
void writeDifferences(const CSeedFolder &seeds)
{
    using namespace std::literals;
    seeds.write("porter.diff", "Index: src/valley.cfg\n"
                               "*** src/valley.cfg\t1 Jan 2026\n"
                               "--- src/valley.cfg\t2 Jan 2026\n"
                               "***************\n"
                               "*** 1,3 ****\n"
                               "  Size = 16;\n"
                               "! Name = \"vall\xc3\xa9"
                               "e\";\r\n"
                               "- Old = 1;\n"
                               "--- 1,3 ----\n"
                               "  Size = 16;\n"
                               "! Name = \"valley \xf0\x9d\x84\x9e\";\r\n"
                               "+ New = \xe2\x80\xa8 \xef\xbb\xbf;\n"
                               "Binary files a/house.tga and b/house.tga differ\n"
                               "\x00\xff\xc3\x28\xe2\x82\xed\xa0\x80\r"sv);
}

/// Two keys, at 0 and 1 s.
template <class Track, class Value>
void addKeyedTrack(KV3D::CAnimation &animation, const std::string &name, const Value &first, const Value &second)
{
    auto track = std::make_unique<Track>();
    typename Track::TKey key;
    key.Value = first;
    track->insertKey(0, key);
    key.Value = second;
    track->insertKey(1, key);
    animation.addTrack(name, std::move(track));
}

/// An animation with a track of every kind, which the sample world's two do not have.
std::unique_ptr<KV3D::CAnimation> makeEveryTrackAnimation()
{
    using namespace KV3D;
    const CVector up(0, 0, 1);
    const CQuat turned(up, 1);
    const CAngleAxis turn{up, 1};
    auto made = std::make_unique<CAnimation>();
    CAnimation &animation = *made;
    addKeyedTrack<CTrackKeyFramerConstFloat>(animation, "const float", 1.f, 2.f);
    addKeyedTrack<CTrackKeyFramerConstVector>(animation, "const vector", CVector(1, 2, 3), up);
    addKeyedTrack<CTrackKeyFramerConstQuat>(animation, "const quat", CQuat(), turned);
    addKeyedTrack<CTrackKeyFramerConstInt>(animation, "const int", 1, -7);
    addKeyedTrack<CTrackKeyFramerConstRGBA>(animation, "const colour", CRGBA(1, 2, 3, 4), CRGBA(250, 0, 9, 255));
    addKeyedTrack<CTrackKeyFramerConstString>(animation, "const text", std::string("a"), std::string("bc"));
    addKeyedTrack<CTrackKeyFramerConstBool>(animation, "const flag", false, true);
    addKeyedTrack<CTrackKeyFramerLinearFloat>(animation, "linear float", 1.f, 2.f);
    addKeyedTrack<CTrackKeyFramerLinearVector>(animation, "linear vector", CVector(1, 2, 3), up);
    addKeyedTrack<CTrackKeyFramerLinearQuat>(animation, "linear quat", CQuat(), turned);
    addKeyedTrack<CTrackKeyFramerLinearInt>(animation, "linear int", 1, -7);
    addKeyedTrack<CTrackKeyFramerLinearRGBA>(animation, "linear colour", CRGBA(1, 2, 3, 4), CRGBA(250, 0, 9, 255));
    addKeyedTrack<CTrackKeyFramerTCBFloat>(animation, "tcb float", 1.f, 2.f);
    addKeyedTrack<CTrackKeyFramerTCBVector>(animation, "tcb vector", CVector(1, 2, 3), up);
    addKeyedTrack<CTrackKeyFramerTCBQuat>(animation, "tcb quat", CAngleAxis{up, 0}, turn);
    addKeyedTrack<CTrackKeyFramerTCBInt>(animation, "tcb int", 1.f, -7.f);
    addKeyedTrack<CTrackKeyFramerTCBRGBA>(animation, "tcb colour", CVector(1, 2, 3), CVector(250, 0, 9));
    addKeyedTrack<CTrackKeyFramerBezierFloat>(animation, "bezier float", 1.f, 2.f);
    addKeyedTrack<CTrackKeyFramerBezierVector>(animation, "bezier vector", CVector(1, 2, 3), up);
    addKeyedTrack<CTrackKeyFramerBezierQuat>(animation, "bezier quat", CQuat(), turned);
    addKeyedTrack<CTrackKeyFramerBezierInt>(animation, "bezier int", 1.f, -7.f);
    addKeyedTrack<CTrackKeyFramerBezierRGBA>(animation, "bezier colour", CVector(1, 2, 3), CVector(250, 0, 9));
    animation.addTrack("default text", std::make_unique<CTrackDefaultString>("none"));
    animation.addTrack("default flag", std::make_unique<CTrackDefaultBool>(true));

    const uint16 times[] = {0, 10, 30};
    auto rotation = std::make_unique<CTrackSampledQuat>();
    const CQuat rotations[] = {CQuat(), turned, CQuat(up, 2)};
    rotation->build(times, rotations, 0, 1);
    animation.addTrack("sampled quat", std::move(rotation));
    auto position = std::make_unique<CTrackSampledVector>();
    const CVector positions[] = {CVector(0, 0, 0), up, CVector(4, 5, 6)};
    position->build(times, positions, 0, 1);
    animation.addTrack("sampled vector", std::move(position));
    return made;
}

/// The animation of every track alone, and in a set with skeleton weights, which the sample world's set lacks.
void writeAnimations(const CSeedFolder &seeds)
{
    using namespace KV3D;
    writeRecord(seeds.path("every_track.anim"), *makeEveryTrackAnimation());

    CAnimationSet set;
    set.addAnimation("every track", makeEveryTrackAnimation());
    set.addSkeletonWeight(
        "upper body", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"spine", 1}, {"head", 0.5f}}));
    set.addSkeletonWeight("none", std::make_unique<CSkelWeightTable>());
    set.build();
    writeRecord(seeds.path("every_track.animset"), set);
}

/// Progressive meshes, plain and skinned, which the sample world's shapes are not.
void writeProgressiveMeshes(const CSeedFolder &seeds)
{
    KV3D::writeShapeFile(seeds.path("box_mrm.shape"), *makeProgressiveMesh(describeBox()));
    KV3D::writeShapeFile(seeds.path("limb_mrm.shape"), *makeProgressiveMesh<KV3D::CMeshMRMSkinned>(describeLimb()));
    // The geometry alone, as a game streams it a level at a time: plain and skinned.
    writeRecord(seeds.path("box.mrm_lods"), makeProgressiveMesh(describeBox())->getMeshGeom());
    writeRecord(seeds.path("limb.mrm_lods"), makeProgressiveMesh(describeLimb())->getMeshGeom());
    // A grid with a blend shape that lifts it, whose finer levels make the morpher take its copy again.
    const CMeshBuildData grid = describeGrid(4, 4);
    CMeshBuildData lifted = grid;
    for (KV3D::CVector &vertex : lifted.Vertices)
        vertex.z = vertex.x;
    const CMeshBuildData *const blendShapes[] = {&lifted};
    KV3D::CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeMaterial()};
    KV3D::CMeshMRM morphing;
    morphing.build(base, grid, blendShapes, {.NumLods = 4, .Divisor = 4});
    writeRecord(seeds.path("morphing.mrm_lods"), morphing.getMeshGeom());
}

/// A plain skinned mesh of several matrix blocks, and levels of detail that fade into a coarse one.
void writePlainMeshes(const CSeedFolder &seeds)
{
    using CMeshSlot = KV3D::CMeshMultiLod::CMeshSlot;
    KV3D::writeShapeFile(seeds.path("limb.shape"), *makeMesh(describeLimb(20, 2, 4)));
    KV3D::writeShapeFile(seeds.path("lods.shape"),
                         *makeMultiLod({{describeBox(), 10, CMeshSlot::HasOpaqueMaterial | CMeshSlot::FadeOut, 2},
                                        {describeGrid(2, 1), 50, CMeshSlot::CoarseMesh | CMeshSlot::FadeIn, 5}}));
}

/// A system with the emitters, forces, collision zones and particle kinds that the sample world's two lack, each bound
/// with its defaults: one source that emits into a located of each kind, on which every force and zone acts.
void writeParticleSystems(const CSeedFolder &seeds)
{
    using namespace KV3D;
    // A sound is stored by its sheet's name.
    CSheetId::initWithoutSheet();
    CParticleSystem system;
    system.setName("every kind");
    const auto addLocated = [&](const char *name)
    {
        auto *located = new CPSLocated;
        located->setName(name);
        located->resize(8);
        system.attach(located);
        return located;
    };
    CPSLocated *source = addLocated("source");
    source->setLastForever();
    CPSLocated *target = addLocated("target");

    for (CPSEmitter *emitter : std::initializer_list<CPSEmitter *>{new CPSEmitterOmni, new CPSEmitterRectangle,
                                                                   new CPSRadialEmitter, new CPSSphericalEmitter})
    {
        source->bind(emitter);
        emitter->setEmittedType(target);
    }
    for (CPSTargetLocatedBindable *actor : std::initializer_list<CPSTargetLocatedBindable *>{
             new CPSCentralGravity, new CPSCylindricVortex, new CPSMagneticForce, new CPSSpring, new CPSTurbul,
             new CPSZonePlane, new CPSZoneSphere, new CPSZoneDisc, new CPSZoneRectangle, new CPSZoneCylinder})
    {
        source->bind(actor);
        actor->attachTarget(target);
    }
    auto *sound = new CPSSound;
    sound->setSoundName(CSheetId("crackle.sound"));
    for (CPSLocatedBindable *kind : std::initializer_list<CPSLocatedBindable *>{
             new CPSFace, new CPSFanLight, new CPSRibbon, new CPSRibbonLookAt, new CPSTailDot, new CPSMesh,
             new CPSConstraintMesh, new CPSLight, sound})
        addLocated("kind")->bind(kind);
    source->newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);

    CParticleSystemShape shape;
    shape.buildFromPS(system);
    writeShapeFile(seeds.path("every_kind.ps"), shape);
}

/// Combines a memory of a gradient with a blender, which reads four kinds of maker of one type in one scheme.
template <class BinOp, class Memory, class Gradient, class Blender, class Value>
std::unique_ptr<BinOp> makeEveryMaker(const std::vector<Value> &keys)
{
    auto memory = std::make_unique<Memory>();
    memory->setScheme(std::make_unique<Gradient>(keys.data(), uint32(keys.size()), 4));
    auto binOp = std::make_unique<BinOp>();
    binOp->setArg(0, std::move(memory));
    binOp->setArg(1, std::make_unique<Blender>());
    binOp->setOp(KV3D::modulate);
    return binOp;
}

/// A system whose particles take their colour, size, plane, texture and morph, and its emitter its count, from every
/// kind of maker that a system stores, where the sample world's two and the system above use blenders alone; its mesh
/// particles also animate their textures.
void writeParticleSchemes(const CSeedFolder &seeds)
{
    using namespace KV3D;
    CParticleSystem system;
    system.setName("every maker");
    auto *source = new CPSLocated;
    source->setName("source");
    source->resize(4);
    source->setLastForever();
    system.attach(source);
    auto *target = new CPSLocated;
    target->setName("target");
    target->resize(16);
    system.attach(target);

    auto *emitter = new CPSEmitterOmni;
    source->bind(emitter);
    emitter->setEmittedType(target);
    emitter->setParticlesPerEmissionScheme(
        makeEveryMaker<CPSUIntBinOp, CPSUIntMemory, CPSUIntGradient, CPSUIntBlender>(std::vector<uint32>{1, 3, 2}));

    auto *face = new CPSFace;
    target->bind(face);
    face->setColorScheme(makeEveryMaker<CPSColorBinOp, CPSColorMemory, CPSColorGradient, CPSColorBlenderExact>(
        std::vector<CRGBA>{CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 128)}));
    auto curve = std::make_unique<CPSFloatCurve>();
    curve->getFunctor().addCtrlPoint({0, 0.5f});
    curve->getFunctor().addCtrlPoint({1, 2});
    auto sizes = makeEveryMaker<CPSFloatBinOp, CPSFloatMemory, CPSFloatGradient, CPSFloatBlender>(
        std::vector<float>{1, 2, 0.5f});
    sizes->setArg(1, std::move(curve));
    face->setSizeScheme(std::move(sizes));
    const CPlaneBasis flat(CVector::K), upright(CVector::I);
    face->setPlaneBasisScheme(
        makeEveryMaker<CPSPlaneBasisBinOp, CPSPlaneBasisMemory, CPSPlaneBasisGradient, CPSPlaneBasisBlender>(
            std::vector<CPlaneBasis>{flat, upright}));
    face->setTextureGroup(new CTextureGrouped);
    face->setTextureIndexScheme(
        makeEveryMaker<CPSIntBinOp, CPSIntMemory, CPSIntGradient, CPSIntBlender>(std::vector<sint32>{0, 1}));

    auto *spinning = new CPSFace;
    target->bind(spinning);
    spinning->setPlaneBasisScheme(std::make_unique<CPSBasisSpinner>());
    auto *following = new CPSFace;
    target->bind(following);
    following->setPlaneBasisScheme(std::make_unique<CPSPlaneBasisFollowSpeed>());
    // Two shapes to morph between, and animated textures.
    auto *mesh = new CPSConstraintMesh;
    target->bind(mesh);
    const std::string shapes[] = {"box.shape", "box_wind.shape"};
    mesh->setShapeList(shapes, 2);
    mesh->setMorphPositionScheme(std::make_unique<CPSFloatBlender>(0, 1));
    mesh->setTexAnimType(CPSConstraintMesh::StageTexAnim);
    source->newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);

    CParticleSystemShape shape;
    shape.buildFromPS(system);
    writeShapeFile(seeds.path("every_maker.ps"), shape);
}

/// The trails as their first version stored them: a bare particle header, a dropped 2D angle and segment count of
/// old, and no trail base. The writers store the current version alone, so these write the old one themselves; the
/// class name each stores is its base's.
class COldRibbon : public KV3D::CPSRibbon
{
public:
    void serial(IStream &stream) override
    {
        kvassert(!stream.isReading());
        stream.serialClassVersion(1);
        writeOldParticleHeader(stream, *this);
        serialColorScheme(stream);
        serialSizeScheme(stream);
        KV3D::PSScheme::TPtr<float> angleScheme;
        float angle = 0.5f;
        KV3D::PSScheme::serialWithFlag(stream, angleScheme, angle);
        bool dropped = false;
        stream.serial(dropped, dropped);
        CPSMaterial::serial(stream);
        stream.serial(dropped);
        uint32 count = 12;
        stream.serial(count);
        CCountedPtr<KV3D::ITexture> texture;
        stream.serialPolymorphicPtr(texture);
        std::vector<KV3D::CVector> shape{{0, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
        stream.serialContainer(shape);
    }

    static void writeOldParticleHeader(IStream &stream, KV3D::CPSParticle &particle)
    {
        stream.serialClassVersion(2);
        particle.KV3D::CPSLocatedBindable::serial(stream);
        bool autoLODDisabled = particle.isAutoLODDisabled();
        stream.serial(autoLODDisabled);
    }
};

class COldTailDot : public KV3D::CPSTailDot
{
public:
    void serial(IStream &stream) override
    {
        kvassert(!stream.isReading());
        stream.serialClassVersion(1);
        COldRibbon::writeOldParticleHeader(stream, *this);
        serialColorScheme(stream);
        uint32 count = 9;
        stream.serial(count);
        bool fading = true;
        bool dropped = false;
        stream.serial(fading, dropped);
        CPSMaterial::serial(stream);
    }
};

/// A ribbon of the version before the current one over a trail part of its version 2: the length stored for the fixed
/// length alone, and no texture's scale without a texture.
class CRibbonOfVersion3 : public KV3D::CPSRibbon
{
public:
    void serial(IStream &stream) override
    {
        kvassert(!stream.isReading());
        stream.serialClassVersion(3);
        CPSParticle::serial(stream);
        stream.serialClassVersion(2);
        sint32 mode = FixedLength;
        sint32 interpolation = Hermitte;
        uint32 nbSegs = 6;
        float duration = 0.05f;
        float length = 2;
        float farRatio = 0.5f;
        sint32 basis = KV3D::PSWorldBasis;
        stream.serial(mode, interpolation, nbSegs, duration, length, farRatio, basis);
        serialColorScheme(stream);
        serialSizeScheme(stream);
        CPSMaterial::serial(stream);
        std::vector<KV3D::CVector> shape(Diamond, Diamond + 4);
        stream.serialContainer(shape);
        bool fading = true;
        stream.serial(fading, nbSegs);
        CCountedPtr<KV3D::ITexture> texture;
        stream.serialPolymorphicPtr(texture);
        bool pairMode = false;
        sint32 orientation = AlongPathUpright;
        stream.serial(pairMode, orientation);
    }
};

/// A look-at ribbon of its version 3, which stored no trail part but its sample interval and segment count.
class CLookAtOfVersion3 : public KV3D::CPSRibbonLookAt
{
public:
    void serial(IStream &stream) override
    {
        kvassert(!stream.isReading());
        stream.serialClassVersion(3);
        CPSParticle::serial(stream);
        serialColorScheme(stream);
        serialSizeScheme(stream);
        CPSMaterial::serial(stream);
        float duration = 0.04f;
        uint32 nbSegs = 12;
        uint32 ignored = 0;
        bool parametric = false;
        stream.serial(duration, nbSegs, ignored, parametric);
        CCountedPtr<KV3D::ITexture> texture;
        stream.serialPolymorphicPtr(texture);
    }
};

/// A system whose ribbon and tail dot are stored as their first version, which no other seed holds, with a ribbon and
/// a look-at ribbon of later versions that the writers no longer store.
void writeOldTrails(const CSeedFolder &seeds)
{
    using namespace KV3D;
    CParticleSystem system;
    system.setName("old trails");
    auto *located = new CPSLocated;
    located->setName("trails");
    located->resize(4);
    system.attach(located);
    located->bind(new COldRibbon);
    located->bind(new COldTailDot);
    located->bind(new CRibbonOfVersion3);
    located->bind(new CLookAtOfVersion3);
    located->newElement(CVector::Null, CVector::I, nullptr, 0, PSSystemBasis);

    CParticleSystemShape shape;
    shape.buildFromPS(system);
    writeShapeFile(seeds.path("old_trails.ps"), shape);
}

/// Two water pools, one with waves, binary and as XML.
void writeWaterPools(const CSeedFolder &seeds)
{
    KV3D::CWaterPoolManager &pools = KV3D::CWaterPoolManager::getInstance();
    pools.reset();
    pools.setupPool({.ID = 1, .Size = 16, .Name = "pond"});
    pools.setupPool({.ID = 7, .Size = 32, .Name = "lake", .WavesEnabled = true});
    writeRecord(seeds.path("pools.water_pools"), pools);
    writeXmlRecord(seeds.path("pools_xml.water_pools"), pools);
    pools.reset();
}

/// The shapes and the textures of materials that the sample world's shapes lack, each with its defaults: flares, trails
/// of a segment, wave makers, two boxes whose materials hold the other kinds of texture, and two whose meshes sway in
/// the wind or are lit per pixel.
void writeOtherShapes(const CSeedFolder &seeds)
{
    using namespace KV3D;
    KV3D::writeShapeFile(seeds.path("flare.shape"), CFlareShape());
    KV3D::writeShapeFile(seeds.path("trail.shape"), CSegRemanenceShape());
    KV3D::writeShapeFile(seeds.path("waves.shape"), CWaveMakerShape());

    CMaterial first = makeMaterial();
    first.setTexture(0, new CTextureBlend);
    first.setTexture(1, new CTextureCube);
    first.setTexture(2, new CTextureGrouped);
    first.setTexture(3, new CTextureMultiFile);
    KV3D::writeShapeFile(seeds.path("box_textures_a.shape"), *makeMesh(describeBox(), {first}));
    CMaterial second = makeMaterial();
    second.setTexture(0, new CTextureBump);
    second.setTexture(1, new CTextureEmboss);
    KV3D::writeShapeFile(seeds.path("box_textures_b.shape"), *makeMesh(describeBox(), {second}));

    CMeshBuildData swaying = describeBox();
    swaying.MeshVertexProgram = new CMeshVPWindTree;
    KV3D::writeShapeFile(seeds.path("box_wind.shape"), *makeMesh(swaying));
    CMeshBuildData shiny = describeBox();
    shiny.MeshVertexProgram = new CMeshVPPerPixelLight;
    KV3D::writeShapeFile(seeds.path("box_per_pixel.shape"), *makeMesh(shiny));
}

/// A packed zone as a game finds it in a file: by its class name.
struct CStoredPackedZone
{
    KVMISC::CCountedPtr<KV3D::CPackedZoneBase> Zone;

    void serial(IStream &stream) { stream.serialPolymorphicPtr(Zone); }
};

/// Rolling hills with a box standing on them, in both index widths.
void writePackedZones(const CSeedFolder &seeds)
{
    const auto landscape = landscapeOf({describeZone(0, {.Height = rollingHills})});
    KV3D::CGroupContent content;
    content.Instances = {makeInstance("box", {40, -40, 20})};
    KV3D::CInstanceGroup group;
    content.buildInto(group);
    std::map<std::string, KV3D::CShapeTriangles> shapes;
    shapes["box.shape"].build(*makeMesh(describeBox({-2, -2, -2}, {2, 2, 2})));
    const KV3D::CInstanceGroup *groups[] = {&group};

    KVMISC::CCountedPtr<KV3D::CPackedZone32> wide = new KV3D::CPackedZone32;
    wide->build(tessellate(*landscape), 10, groups, shapes, landscape->findZone(0)->ZoneBB, 0, 0);
    writeRecord(seeds.path("hills_32.packed_zone"), CStoredPackedZone{wide});
    writeRecord(seeds.path("hills_16.packed_zone"), CStoredPackedZone{wide->makeCompact16()});
}

/// A grass blade's shape, lit and unlit, and a description of two plants, one with a colour ramp.
void writeVegetation(const CSeedFolder &seeds)
{
    for (const bool lighted : {false, true})
    {
        KV3D::CVegetableShapeBuild build = grassBlade();
        build.Lighted = lighted;
        build.DoubleSided = !lighted;
        KV3D::CVegetableShape blade;
        blade.build(build);
        writeRecord(seeds.path(lighted ? "lit_blade.veget" : "blade.veget"), blade);
    }

    KV3D::CVegetable plants[2];
    plants[0].ShapeFile = "blade.veget";
    plants[0].DensityNoise = {2, 1, 0.5f};
    plants[0].setGroundAngle(0.5f);
    plants[1].ShapeFile = "lit_blade.veget";
    plants[1].DistanceType = 3;
    plants[1].setWallAngle(-0.2f, 0.2f);
    plants[1].ColorNoise.Colors = {{0.2f, 0.8f, 0.2f, 1}, {0.6f, 0.5f, 0.1f, 1}};
    KV3D::CTileVegetableDesc description;
    description.build(plants);
    writeRecord(seeds.path("grass.vegetset"), description);
}

/// An input of a target that reads its bytes as operations: each operation in turn, `arguments` bytes of 1 after each.
Bytes everyOperation(uint8 operations, uint32 arguments)
{
    Bytes row;
    for (uint8 operation = 0; operation < operations; ++operation)
    {
        row.push_back(operation);
        row.insert(row.end(), arguments, 1);
    }
    return row;
}

/// Rows of operations for the targets that drive the engine's objects: every operation once, and for the particle
/// systems a row that builds, steps, shows, writes and reads a system whose emitter feeds a second located, and one
/// that binds every kind. The operations' numbers are their places in each target's table.
void writeOperationRows(const CSeedFolder &seeds)
{
    seeds.write("every.particle_ops", everyOperation(15, 6));
    seeds.write("emitter.particle_ops", Bytes{0,
                                              0,
                                              26,
                                              /* two locateds */ 0,
                                              0,
                                              26,
                                              1,
                                              0,
                                              0,
                                              10,
                                              /* an emitter on the first */ 1,
                                              0,
                                              1,
                                              8,
                                              /* a dot on the second */ 6,
                                              0,
                                              0,
                                              0,
                                              0,
                                              1,
                                              /* the emitter feeds the second */ 8,
                                              0,
                                              0,
                                              0,
                                              13,
                                              4,
                                              30,
                                              /* its period */ 9,
                                              0,
                                              0,
                                              8,
                                              2,
                                              30,
                                              /* particles */ 10,
                                              0,
                                              4,
                                              10,
                                              0,
                                              4,
                                              /* steps */ 14,
                                              0,
                                              0,
                                              /* written and read */ 12,
                                              0,
                                              1,
                                              3,
                                              4,
                                              4,
                                              4,
                                              0,
                                              /* shown by two models */ 14,
                                              0,
                                              1});
    Bytes kinds{0, 0, 26};
    for (uint8 kind = 0; kind < 32; ++kind)
        kinds.insert(kinds.end(), {1, 0, 0, kind});
    kinds.insert(kinds.end(), {10, 0, 4, 11, 0, 1, 14, 0, 0});
    seeds.write("kinds.particle_ops", kinds);

    Bytes ascending(256);
    for (uint32 k = 0; k < ascending.size(); ++k)
        ascending[k] = uint8(k);
    seeds.write("ascending.form_ops", ascending);
    Bytes forms = ascending;
    const Bytes operations = everyOperation(14, 3);
    forms.insert(forms.end(), operations.begin(), operations.end());
    seeds.write("every.form_ops", forms);

    seeds.write("every.scene_ops", everyOperation(17, 4));
    seeds.write("frames.scene_ops", Bytes{0,
                                          0,
                                          0,
                                          0,
                                          /* a scene */ 0,
                                          1,
                                          0,
                                          0,
                                          /* another user's */ 2,
                                          0,
                                          0,
                                          1,
                                          2,
                                          0,
                                          0,
                                          1,
                                          5,
                                          0,
                                          0,
                                          4,
                                          /* instances and a light */ 7,
                                          0,
                                          0,
                                          0,
                                          1,
                                          8,
                                          0,
                                          0,
                                          0,
                                          /* a group */ 11,
                                          0,
                                          0,
                                          2,
                                          1,
                                          8,
                                          1,
                                          0,
                                          0,
                                          /* added to the second scene */ 12,
                                          0,
                                          0,
                                          3,
                                          1,
                                          13,
                                          0,
                                          0,
                                          1,
                                          0,
                                          /* managers shared */ 11,
                                          1,
                                          0,
                                          2,
                                          1,
                                          16,
                                          0,
                                          0,
                                          /* released */ 11,
                                          1,
                                          0,
                                          2,
                                          1,
                                          10,
                                          0,
                                          0,
                                          0});
}

int makeSeeds(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 1)
    {
        std::fputs("seed_maker FOLDER\n", stderr);
        return 2;
    }
    const CSeedFolder seeds(arguments[0]);
    writeCollisionMeshes(seeds);
    writeWorlds(seeds);
    writeFarBanks(seeds);
    writeArchives(seeds);
    writeBundles(seeds);
    writeSheetTables(seeds);
    writeLandRegions(seeds);
    writeWords(seeds);
    writeNameLists(seeds);
    writeZonesWithoutHeightMap(seeds);
    writeTranslations(seeds);
    writePrimitiveClasses(seeds);
    writePrimitives(seeds);
    writeForms(seeds);
    writeSettings(seeds);
    writeDifferences(seeds);
    writePackedZones(seeds);
    writeVegetation(seeds);
    writePictures(seeds);
    writeAnimations(seeds);
    writeProgressiveMeshes(seeds);
    writePlainMeshes(seeds);
    writeParticleSystems(seeds);
    writeParticleSchemes(seeds);
    writeOldTrails(seeds);
    writeWaterPools(seeds);
    writeOtherShapes(seeds);
    writeOperationRows(seeds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, makeSeeds);
}
