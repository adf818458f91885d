// delta_porter's difference view: the output of the difference command, which holds whatever the compared files hold,
// shown for editing and then handed to the patch command. Bytes the user did not touch must come back unchanged.
#include "input.h"
#include "misc/delta_porter/result_view.h"
#include "wyx/ui/windowed_program.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// What fontconfig keeps of the fonts that Qt looks up for the characters shown stays until the process ends.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made here, so that it ends at exit before the objects that Qt makes for it.
    static const KVUI::CDesktop desktop;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    DELTA_PORTER::CResultView view(nullptr);
    view.setBytes(bytes);
    view.colourDiff();
    if (view.getBytes() != bytes)
    {
        std::fputs("The difference view changed the bytes it was given.\n", stderr);
        std::abort();
    }
    return 0;
}
