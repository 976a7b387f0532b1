/*
 * Passes the command-line arguments, without the program name, to RunUpdsim.
 */
#include "tools/updsim/Cli.h"

int main(int argc, char** argv) { return updsim::RunUpdsim(std::vector<std::string>(argv + 1, argv + argc)); }
