#include "Vocalith/synthesis/luxtts/LuxTtsFiles.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/core/Error.h"

namespace vocalith::luxtts {

std::string readWholeFile(const std::filesystem::path& path) {
    const std::string name = "\u201c" + path.filename().string() + "\u201d";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw platform::Error(std::string(platform::domains::cocoa), 260,
                              "The file " + name + " couldn\u2019t be opened because there is no such file.");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    if (!in || in.bad() || std::filesystem::is_directory(path, ec))
        throw platform::Error(std::string(platform::domains::cocoa), 256, "The file " + name + " couldn\u2019t be read.");
    return std::move(bytes).str();
}

}  // namespace vocalith::luxtts
