/*
 * Asks a question on the console and turns a typed letter into an answer, using tables indexed by
 * box type and icon. A letter that the box doesn't accept repeats the prompt.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/misc/runtime/common.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace KV3D
{

namespace
{

struct CBox
{
    const char *Prompt;
    std::string_view AcceptedKeys;
    // Returned at the end of the input, and by the box that takes any key.
    IDriver::TMessageBoxId Declined;
};

/// The key of each answer, in the order of TMessageBoxId.
constexpr std::string_view AnswerKeys = "oynarci";

// The rows are indexed by TMessageBoxType, so they must keep its order.
constexpr std::array<CBox, IDriver::typeCount> Boxes = {{{"Press any key...", "", IDriver::okId},
                                                         {"(O)k or (C)ancel ?", "oc", IDriver::cancelId},
                                                         {"(Y)es or (N)o ?", "yn", IDriver::noId},
                                                         {"(A)bort (R)etry (I)gnore ?", "ari", IDriver::abortId},
                                                         {"(Y)es (N)o (C)ancel ?", "ync", IDriver::cancelId},
                                                         {"(R)etry (C)ancel ?", "rc", IDriver::cancelId}}};

constexpr std::array<const char *, IDriver::iconCount> IconWords = {
    "", "WAIT:\n", "QUESTION:\n", "HEY!\n", "", "WARNING!\n", "ERROR!\n", "INFORMATION:\n", "STOP:\n"};

} // namespace

IDriver::TMessageBoxId IDriver::systemMessageBox(const char *message, const char *title, TMessageBoxType type,
                                                 TMessageBoxIcon icon)
{
    const CBox &box = Boxes.at(type);
    std::printf("%s%s\n%s", IconWords.at(icon), title, message);
    while (true)
    {
        std::printf("\n%s", box.Prompt);
        // The prompt has no line end, so without this it could stay in the output buffer while the
        // program waits.
        std::fflush(stdout);
        const int typed = std::getchar();
        if (typed == EOF || type == okType)
            return box.Declined;
        const char key = KVMISC::toLowerChar(static_cast<char>(typed));
        // A typed 'Y' becomes 'y', found at position 1 of AnswerKeys, and that position is the
        // returned value. The newline after an answer matches no key.
        if (box.AcceptedKeys.find(key) != std::string_view::npos)
            return TMessageBoxId(AnswerKeys.find(key));
    }
}

} // namespace KV3D
