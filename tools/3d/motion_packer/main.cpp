/*
 * Hands the command line to `runMotionPacker` by way of `runProgram`.
 */
#include "3d/motion_packer/motion_packer.h"
#include "wyx/misc/runtime/program.h"

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, KV3D::runMotionPacker);
}
