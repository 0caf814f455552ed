// TJscore: determinant score, its p-value and the superposition RMSD of the
// alpha-carbon traces of two aligned PDB structures.
#include <cstdio>

#include "command.h"
#include "run_command.h"
#include "stdstreams.h"

using namespace tj;

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  holdFreedMemory();
  return runCommand(runTJscore, argc, argv, stdout, stderr);
}
