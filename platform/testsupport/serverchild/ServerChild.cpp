// A test binary for the test runner's own tests: each test acts out one way a test can end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

TEST(Child, ExitsWithSeven) { std::exit(7); }

TEST(Child, Aborts) { std::abort(); }

// Where it runs, what it was given, and whether it is a fork of a server (whose command line is
// the bare binary) rather than the binary started with the test's arguments.
TEST(Child, Tells) {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string command{std::istreambuf_iterator<char>(cmdline), {}};
    std::cout << "cwd=" << std::filesystem::current_path().string() << "\n"
              << "value=" << (std::getenv("SERVER_CHILD_VALUE") ? std::getenv("SERVER_CHILD_VALUE") : "") << "\n"
              << "served=" << (command.find("--gtest_filter") == std::string::npos) << "\n";
    std::cerr << "on standard error\n";
}

// Writes its process id to the file named in SERVER_CHILD_PID_FILE, then waits to be killed.
TEST(Child, Sleeps) {
    std::ofstream(std::getenv("SERVER_CHILD_PID_FILE")) << ::getpid() << std::endl;
    std::this_thread::sleep_for(std::chrono::minutes(2));
}
