#pragma once
// The rows of the Inflect and Paradee benchmark, one function per engine; each prints its rows
// through bench/BenchTiming.h's reference timing and ratio line.

void runInflectRows();
void runParadeeRows();
