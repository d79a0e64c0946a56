#pragma once
// CTest runs every test case in a process of its own, and a test binary that links the media and
// model libraries spends a good part of a short test loading them. The test runner
// (ostrel_test_runner, CTest's launcher of every test) therefore asks a server: the test binary
// started once and waiting, already loaded, which forks a fresh copy of itself for each test. The
// test then runs as if the binary had just started with the runner's arguments, environment,
// folder and standard streams; the runner ends as the test ends.

namespace testsupport {

// In a binary started as a server by the runner, serves until idle for a few seconds and then
// ends the process; returns only in a forked test, with `argc` and `argv` those of its runner.
// Returns at once in a binary started any other way.
void serveTestsWhenAsked(int& argc, char**& argv);

}  // namespace testsupport
