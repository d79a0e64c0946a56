#pragma once
// The rows of the Inflect and Paradee benchmark, one function per engine; each prints its rows.

void runInflectRows();
void runParadeeRows();
