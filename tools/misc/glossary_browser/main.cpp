/*
 * Loads the dictionary, shows its window until the user closes it, and reports through the exit
 * code whether the loading succeeded.
 */
#include "browser_dialog.h"
#include "wyx/misc/translation/words_dictionary.h"
#include "wyx/ui/windowed_program.h"

#include <cstdlib>

using namespace GLOSSARY_BROWSER;

int main(int argc, char **argv)
{
    return KVUI::runWindowedProgram(argc, argv, Caption,
                                    [](const std::vector<std::string> &)
                                    {
                                        KVMISC::CWordsDictionary dictionary;
                                        const bool loaded = loadDictionary(dictionary);
                                        // Opens even after a failed load. The dialog is a
                                        // temporary, gone before the dictionary it refers to.
                                        CGlossary_browserDlg(dictionary).exec();
                                        return loaded ? EXIT_SUCCESS : EXIT_FAILURE;
                                    });
}
