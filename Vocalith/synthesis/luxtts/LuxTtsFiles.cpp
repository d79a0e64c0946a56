#include "Vocalith/synthesis/luxtts/LuxTtsFiles.h"

#include <system_error>

#include "platform/core/Error.h"
#include "platform/paths/WholeFile.h"

namespace vocalith::luxtts {

std::string readWholeFile(const std::filesystem::path& path) {
    const std::string name = "\u201c" + path.filename().string() + "\u201d";
    try {
        // A regular file of bounded size only: a pipe would block the read for ever, and a device
        // or a sparse file would grow it without end.
        return platform::paths::readModelFolderFile(path, "read");
    } catch (const std::filesystem::filesystem_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory)
            throw platform::Error(std::string(platform::domains::cocoa), 260,
                                  "The file " + name + " couldn\u2019t be opened because there is no such file.");
        if (e.code() == std::errc::file_too_large)
            throw platform::Error(std::string(platform::domains::cocoa), 256,
                                  "The file " + name + " couldn\u2019t be read: it is larger than " +
                                      std::to_string(platform::paths::kModelFolderFileCap >> 20) + " MiB.");
        throw platform::Error(std::string(platform::domains::cocoa), 256, "The file " + name + " couldn\u2019t be read.");
    }
}

}  // namespace vocalith::luxtts
