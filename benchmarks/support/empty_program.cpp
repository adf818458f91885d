/*
 * Does nothing between start and end, leaving only their cost.
 */
#include "wyx/misc/runtime/program.h"

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, [](const std::vector<std::string> &) { return 0; });
}
