// Run: build/bench/inflect_paradee/bench_inflect_paradee
// Inflect's rows, then Paradee's (InflectRows.cpp, ParadeeRows.cpp). Each row prints its figure
// beside its goal and "met" or "MISSED".

#include "bench/inflect_paradee/Rows.h"

int main() {
    runInflectRows();
    runParadeeRows();
    return 0;
}
