/*
 * Opens the porting dialog on the source directory given on the command line and turns the
 * dialog's result into the exit status.
 */
#include "porter_dialog.h"
#include "wyx/ui/windowed_program.h"

#include <cstdlib>

using namespace DELTA_PORTER;

int main(int argc, char **argv)
{
    return KVUI::runWindowedProgram(argc, argv, Caption,
                                    [](const std::vector<std::string> &arguments)
                                    {
                                        // The whole command line is the source directory, so one with blanks needs no
                                        // quotes.
                                        std::string source;
                                        // The arguments "my" and "project" become "my project"
                                        // again; the first word gets no blank before it.
                                        for (const std::string &word : arguments)
                                            source += (source.empty() ? "" : " ") + word;

                                        // An empty source leaves the directories loaded from the
                                        // settings in place.
                                        CDelta_porterDlg dialog(source);
                                        dialog.exec();
                                        return dialog.hasFailed() ? EXIT_FAILURE : EXIT_SUCCESS;
                                    });
}
