/*
 * Joins a relative path to the source folder, which the environment can override at run time.
 */
#include "platform/testsupport/SourceTree.h"

#include <cstdlib>

namespace testsupport {

std::filesystem::path sourcePath(const std::string& relative) {
    const char* root = std::getenv("OSTREL_SOURCE_DIR");
    return std::filesystem::path(root != nullptr ? root : OSTREL_BUILT_FROM) / relative;
}

}  // namespace testsupport
