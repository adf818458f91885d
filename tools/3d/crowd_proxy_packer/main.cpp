/*
 * Command line front end that packs character LODs into a bank. It registers the serial classes
 * before any file is read, takes three paths and an optional frame rate, and hands them to a
 * packer used for a single call. The exit code is 0 only for a complete bank, so 1 can also mean
 * that a bank was written with something left out.
 */
#include "3d/crowd_proxy_packer/bank_packer.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"

#include <cmath>
#include <cstdio>

using namespace KVMISC;

namespace
{

constexpr float DefaultFrameRate = 20;

float parseFrameRate(const std::string &text)
{
    // The bound is exclusive, so a rate of 1 falls back to 20 while 1.5 is kept. NaN fails the
    // comparison, but infinity passes it and needs the finite test.
    if (float rate = 0; fromString(text, rate) && rate > 1 && std::isfinite(rate))
        return rate;
    kvwarning("bad bakeFrameRate value, use a default of 20");
    return DefaultFrameRate;
}

int run(const std::vector<std::string> &arguments)
{
    DebugLog->addNegativeFilter("Exception will be launched");
    WarningLog->addNegativeFilter("Exception will be launched");
    InfoLog->addNegativeFilter("FEHTIMER>");
    InfoLog->addNegativeFilter("adding the path");
    KV3D::register3dSerialClasses();
    if (arguments.size() < 3)
    {
        std::puts(
            "Usage:    crowd_proxy_packer  path_file.cfg  config_file.cfg  destfile.clodbank  [bakeFrameRate=20] ");
        return 1;
    }

    try
    {
        KV3D::CLodBankPacker packer(arguments.size() > 3 ? parseFrameRate(arguments[3]) : DefaultFrameRate);
        return packer.pack(arguments[0], arguments[1], arguments[2]) ? 0 : 1;
    }
    catch (const Exception &error)
    {
        std::printf("ERROR %s.\n Aborting.\n", error.what());
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
