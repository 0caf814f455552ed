// TJSearch: reads a query fragment and a protein as coordinate text and, when
// both hold the same number of points, prints their determinant score.
#include <cstdio>

#include "command.h"
#include "run_command.h"
#include "stdstreams.h"

using namespace tj;

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  holdFreedMemory();
  return runCommand(runTJSearch, argc, argv, stdout, stderr);
}
