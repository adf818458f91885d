/*
 * Shows a small waiting window while the installer is copied and started, then exits. All the work
 * happens inside `launch`, without an event loop; an exception from it ends in an error box and a
 * failure code.
 */
#include "launch.h"
#include "wyx/ui/dialogs.h"
#include "wyx/ui/windowed_program.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr const char *Caption = "Setup";
constexpr int LaunchFailed = -1;

class CWaitWindow : public QDialog
{
public:
    CWaitWindow() : QDialog(nullptr, Qt::WindowStaysOnTopHint)
    {
        setWindowTitle(Caption);
        auto *icon = new QLabel(this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32));
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(icon);
        layout->addWidget(new QLabel("Please wait...", this), 1);

        resize(320, 56);
        // Relies on the size set just before. On a 1920 by 1080 screen at the origin, (959, 539)
        // less (159, 27) puts the corner at (800, 512).
        move(screen()->geometry().center() - rect().center());
    }
};

int launch(const std::vector<std::string> &)
{
    CWaitWindow window;
    window.show();
    try
    {
        // The window gets its chance to be drawn between the steps, since nothing else handles its
        // events meanwhile.
        INSTALLER_LAUNCHER::launchInstaller(&KVUI::redrawWindows);
        return EXIT_SUCCESS;
    }
    catch (const std::exception &error)
    {
        std::fprintf(stderr, "installer_launcher: %s\n", error.what());
        // `window` is declared outside the `try`, so it still exists here to be the parent of the
        // error box.
        KVUI::showError(&window, Caption, error.what());
        return LaunchFailed;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return KVUI::runWindowedProgram(argc, argv, Caption, &launch);
}
