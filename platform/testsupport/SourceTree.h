#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A file of the source tree, for tests that run scripts kept beside them. CTest passes the
// source folder in OSTREL_SOURCE_DIR; a binary run by hand uses the folder it was built from.
// (__FILE__ is no help: the build makes it relative to the source folder.)
std::filesystem::path sourcePath(const std::string& relative);

}  // namespace testsupport
