// lexwright-readings: what Lexwright's entry points say for each line of the readings corpus
// (textnorm/readings/corpus), printed, compared with the committed outputs or written over them.
// scripts/readings runs it.
#include "textnorm/readings/LexwrightEntryPoints.h"

int main(int argc, char** argv) { return lexwright::readings::runTool(argc, argv, lexwright::readings::lexwrightEntryPoints); }
