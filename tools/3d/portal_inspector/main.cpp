/*
 * Runs the frames of one inspector until `runFrame` returns false, then destroys the inspector.
 */
#include "inspector.h"
#include "wyx/misc/runtime/program.h"

namespace
{

int run(const std::vector<std::string> &)
{
    CInspector inspector;
    while (inspector.runFrame())
    {
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, run);
}
