/*
 * Supplies the scene for terrain lighting tests and reads the result out of a zone. The fixed keys
 * and those returned by writeContinent are joined into one parameter text, and makePond adds
 * water. Once a zone has its lumels, forEachLumel walks them patch by patch, and lumelAt builds on
 * that walk to pick a single value.
 */
#include "support/3d/terrain_lighting.h"

#include "wyx/3d/texture/texture_file.h"

#include <cmath>
#include <limits>

using namespace KV3D;

namespace KVTEST
{

const std::string TerrainLightingKeys = R"(
    bank_name = "tiles.bank"; load_ig = 1; additionnal_ig = {}; search_pathes = {"props"};
    quad_grid_size = 64; quad_grid_cell_size = 4;
    global_illumination_cell_size = 20; global_illumination_length = 200;
    sun_direction = {1, 0, -1}; sun_center = {0, 0, 0}; sun_distance = 50000; sun_fov = 0.5236; sun_radius = 0;
    zbuffer_landscape_size = 32768; zbuffer_object_size = 98304;
    soft_shadow_samples_sqrt = 1; soft_shadow_jitter = 0.4;
    water_shadow_bias = 0.5; water_ambient = 0.2; water_diffuse = 0.6;
    modulate_water_color = 0; sky_contribution_for_water = 0;
    cpu_num = 2; sun_contribution = 1; shadow = 1; sky_contribution = 1; sky_intensity = 0.25; vegetable_height = 1;
)";

// Nests one struct for each village and, inside it, one for each group. The names are pasted in
// unescaped, so they must hold no quotes, `&` or `<`.
std::string writeContinent(const CTempDir &dir, const std::vector<CVillage> &villages)
{
    dir.write("dfn/text.typ", R"(<TYPE Type="String"/>)");
    dir.write("dfn/group.dfn", R"(<DFN><ELEMENT Name="IgName" Type="Type" Filename="text.typ"/></DFN>)");
    dir.write("dfn/village.dfn", R"(<DFN><ELEMENT Name="Zone" Type="Type" Filename="text.typ"/>
        <ELEMENT Name="IgList" Type="Dfn" Filename="group.dfn" Array="true"/></DFN>)");
    dir.write("dfn/continent.dfn",
              R"(<DFN><ELEMENT Name="Villages" Type="Dfn" Filename="village.dfn" Array="true"/></DFN>)");

    std::string form = R"(<FORM><STRUCT><ARRAY Name="Villages">)";
    for (const CVillage &village : villages)
    {
        form += R"(<STRUCT><ATOM Name="Zone" Value=")" + village.Zone + R"("/><ARRAY Name="IgList">)";
        for (const std::string &group : village.Groups)
            form += R"(<STRUCT><ATOM Name="IgName" Value=")" + group + R"("/></STRUCT>)";
        form += "</ARRAY></STRUCT>";
    }
    dir.write("world/isle.continent", form + "</ARRAY></STRUCT></FORM>");

    // These directories are relative to `dir`, and the name has to match the stem of
    // "isle.continent" above.
    return R"(continent_name = "isle"; level_design_directory = "";
        level_design_world_directory = "world"; level_design_dfn_directory = "dfn";)";
}

std::unique_ptr<CWaterShape> makePond(float x, float y, float size, const std::string &colorMap)
{
    KVMISC::CPolygon2D outline;
    outline.Vertices = {{x, y}, {x, y - size}, {x + size, y - size}, {x + size, y}};
    auto pond = std::make_unique<CWaterShape>();
    pond->setShape(outline);
    if (!colorMap.empty())
    {
        pond->setDiffuseMap(new CTextureFile(colorMap));
        // Gives u = (px - x) / size and v = (y - py) / size. With a pond at (10, 20) of size 4,
        // the point (12, 17) lands on u = 0.5, v = 0.75.
        pond->setDiffuseMapMatrix({1 / size, 0}, {0, -1 / size}, {-x / size, y / size});
        pond->setLightMapFlag(true);
    }
    return pond;
}

void forEachLumel(const CZoneInfo &zone, const std::function<void(const CVector &, uint8)> &visit)
{
    for (const CPatchInfo &patch : zone.Patchs)
    {
        const uint32 columns = patch.OrderS * KV_LUMEL_BY_TILE;
        const uint32 rows = patch.OrderT * KV_LUMEL_BY_TILE;
        // Lumels lie row by row with s running fastest. The half step leads to the centre: of 8
        // columns, the first is at 0.0625.
        for (uint32 t = 0; t < rows; ++t)
            for (uint32 s = 0; s < columns; ++s)
                visit(patch.Patch.eval((s + 0.5f) / columns, (t + 0.5f) / rows), patch.Lumels[s + t * columns]);
    }
}

// Compares distances in x and y only. Of equally near centres the first visited wins, and a zone
// without patches gives 0.
uint8 lumelAt(const CZoneInfo &zone, float x, float y)
{
    float nearest = std::numeric_limits<float>::max();
    uint8 result = 0;
    forEachLumel(zone,
                 [&](const CVector &center, uint8 value)
                 {
                     if (const float distance = std::hypot(center.x - x, center.y - y); distance < nearest)
                     {
                         nearest = distance;
                         result = value;
                     }
                 });
    return result;
}

} // namespace KVTEST
