/*
 * Runs runAssigner on the command line and returns its result through runProgram.
 */
#include "assigner.h"
#include "wyx/misc/runtime/program.h"

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, KVTOOLS::runAssigner);
}
