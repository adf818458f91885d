#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/3d/user/u_text_context.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/text/string_utils.h"

#include "support/3d/font.h"
#include "support/3d/recording_driver.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <map>

using namespace KV3D;
using KVMISC::CHTimer;

namespace
{

/// The visits of each timer in the cumulated report, by name; a name that two timers bear sums the counts of its rows
/// and counts them.
struct CReportRow
{
    int Rows = 0;
    int Visits = 0;
};

std::map<std::string, CReportRow> reportByName()
{
    KVMISC::CLog log;
    const KVTEST::CLogCapture capture(log);
    CHTimer::displayCumulated(log, CHTimer::NoSort);
    std::map<std::string, CReportRow> rows;
    for (const std::string &line : capture.lines())
    {
        std::vector<std::string> columns;
        KVMISC::splitString(line.substr(std::string_view("HTIMER: ").size()), "|", columns);
        if (columns.size() <= 3 || KVMISC::trim(columns[3]) == "visits")
            continue;
        CReportRow &row = rows[KVMISC::trim(columns[0])];
        ++row.Rows;
        row.Visits += std::stoi(KVMISC::trim(columns[3]));
    }
    return rows;
}

} // namespace

TEST(UserTimers, EachNameIsOneTimerWhicheverFileHoldsTheOperation)
{
    auto *driver = new KVTEST::CRecordingDriver;
    CDriverUser user{driver};
    ASSERT_TRUE(user.setDisplay(UDriver::CDisplayMode(64, 64, 32)));
    UScene *scene = user.createScene(false);
    UTextContext *text = user.createTextContext(KVTEST::FontPath);

    CHTimer::startBench(false, true);
    // The driver's window and its matrices, the scene's camera and its balancing, are written apart.
    user.isWindowActive();
    user.setViewport({});
    scene->getViewRect();
    scene->getPolygonBalancingMode();
    text->printInWorld(CMatrix::Identity, "%s", "a");
    text->printInWorld(CMatrix::Identity, KVMISC::ucstring("b"));
    CHTimer::endBench();

    const std::map<std::string, CReportRow> rows = reportByName();
    for (const char *name : {"KV3D_UI_Driver", "KV3D_UI_Scene", "KV3D_Render_TextContext_3D"})
    {
        ASSERT_TRUE(rows.contains(name)) << name;
        EXPECT_EQ(rows.at(name).Rows, 1) << name;
        EXPECT_GE(rows.at(name).Visits, 2) << name << ": the text context also calls the driver";
    }
    user.deleteTextContext(text);
    user.deleteScene(scene);
}

TEST(UserTimers, HelpersAndTextOperationsAreTimedAsTheirTablesSay)
{
    auto *driver = new KVTEST::CRecordingDriver;
    CDriverUser user{driver};
    ASSERT_TRUE(user.setDisplay(UDriver::CDisplayMode(64, 64, 32)));
    UTextContext *text = user.createTextContext(KVTEST::FontPath);
    UMaterial material = user.createMaterial();
    const uint32 cached = text->textPush(KVMISC::ucstring("a"));

    CHTimer::startBench(false, true);
    // The list forms of the quad helper have timers of their own, around those of the forms they call.
    user.drawQuads(std::vector<CQuadColorUV>(1), material);
    user.drawQuads(std::vector<CQuadColorUV2>(1), material);
    // The cached-string settings are not among the timed operations of a text context.
    text->setCachedStringColor(cached, KVMISC::CRGBA::White);
    text->setCachedStringSelection(cached, 0, 1);
    text->clearCachedStringSelection(cached);
    // The render-state getters are driver operations like their setters.
    user.getViewport();
    user.getScissor();
    user.getFrustum();
    user.getViewMatrix();
    user.getModelMatrix();
    CHTimer::endBench();

    const std::map<std::string, CReportRow> rows = reportByName();
    int quadTimers = 0;
    for (const auto &[name, row] : rows)
    {
        EXPECT_EQ(name.find("CachedString"), std::string::npos) << name;
        quadTimers += name.starts_with("KV3D::CDriverUser::drawQuads") ? 1 : 0;
    }
    EXPECT_EQ(quadTimers, 4);
    ASSERT_TRUE(rows.contains("KV3D_UI_Driver"));
    EXPECT_EQ(rows.at("KV3D_UI_Driver").Visits, 5);
    user.deleteMaterial(material);
    user.deleteTextContext(text);
}
