/*
 * Runs the tool with the arguments after the program name, writes to standard output and error,
 * and returns RunParcelor's result as the exit status.
 */
#include <iostream>

#include "tools/parcelor/Cli.h"

int main(int argc, char** argv) {
  return parcelor::RunParcelor(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
