// vocalith-readings: what the English synthesis front ends say for each line of their readings
// corpus (corpus/en.txt), printed, compared with the committed outputs or written over them.
// scripts/readings runs it.
#include "Vocalith/synthesis/luxtts/readings/EnglishFrontEndReadings.h"

int main(int argc, char** argv) {
    return lexwright::readings::runTool(argc, argv, vocalith::readings::englishFrontEndEntryPoints);
}
