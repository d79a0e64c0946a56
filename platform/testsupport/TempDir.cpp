/*
 * Writes and reads whole files in binary mode, so bytes pass unchanged, and throws when a file
 * cannot be opened.
 */
#include "platform/testsupport/TempDir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

void writeFile(const std::filesystem::path& path, std::string_view contents) {
    // A bare name such as a.txt has no parent, which would leave an empty path to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace testsupport
