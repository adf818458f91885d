#include "wyx/platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace KVPLATFORM
{

void waitForKey()
{
    // A job in the background would be stopped for touching the terminal.
    termios usual{};
    if (!isatty(STDOUT_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &usual) != 0)
        return;

    // Ctrl-C counts as a key, so that the terminal is always put back.
    termios singleKey = usual;
    singleKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    singleKey.c_cc[VMIN] = 1;
    singleKey.c_cc[VTIME] = 0;

    std::fflush(stdout);
    tcsetattr(STDIN_FILENO, TCSANOW, &singleKey);
    char key = 0;
    [[maybe_unused]] const ssize_t count = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &usual);
}

bool isTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

void ringBell()
{
    if (!isTerminal())
        return;
    std::fputc('\a', stdout);
    std::fflush(stdout);
}

} // namespace KVPLATFORM
