#include "Vocalith/synthesis/chatterbox/TokenizerJson.h"

#include <cstring>

#include "platform/core/Error.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

std::string readWholeFile(const std::filesystem::path& url) {
    // A model-folder file: only a regular file, its size known first and capped, so a pipe, a
    // device or a huge file fails at once instead of blocking or filling memory.
    try {
        return platform::paths::readModelFolderFile(url, "read tokenizer file");
    } catch (const std::filesystem::filesystem_error& e) {
        const int code = e.code().value();
        throw platform::Error(std::string(platform::domains::posix), code,
                              "The file \u201C" + url.filename().string() + "\u201D couldn\u2019t be read: " +
                                  std::strerror(code));
    }
}

}  // namespace vocalith
