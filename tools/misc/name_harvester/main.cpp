/*
 * Runs runHarvester on the command line and returns its result through runProgram.
 */
#include "harvester.h"
#include "wyx/misc/runtime/program.h"

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, KVTOOLS::runHarvester);
}
