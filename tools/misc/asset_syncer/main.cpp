/*
 * Registers the sync action with the file manager, then opens a dialog on the folder that the
 * first argument leads to. The settings are completed in order, by load, choosePath and
 * readIgnoreList, before the dialog takes its copy and scans the trees with it.
 */
#include "syncer_dialog.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/platform/environment.h"
#include "wyx/ui/windowed_program.h"

#include <cstdlib>

using namespace ASSET_SYNCER;

int main(int argc, char **argv)
{
    return KVUI::runWindowedProgram(argc, argv, Caption,
                                    [](const std::vector<std::string> &arguments)
                                    {
                                        const std::string program = KVPLATFORM::getProgramPath();
                                        registerFileManagerAction(program);

                                        CMirrorSettings settings =
                                            CMirrorSettings::load(CMirrorSettings::findConfig(program));
                                        // Without a path the run ends here, with the action
                                        // registered and the configuration checked, since load
                                        // throws when the main directory is missing.
                                        if (arguments.empty() || arguments.front().empty())
                                            return EXIT_SUCCESS;
                                        settings.choosePath(arguments.front());
                                        settings.readIgnoreList();

                                        CAsset_syncerDlg dialog(settings);
                                        dialog.exec();
                                        return dialog.hasFailed() ? EXIT_FAILURE : EXIT_SUCCESS;
                                    });
}
