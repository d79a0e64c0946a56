/*
 * Reads a whole file into a string byte for byte, and turns failures into POSIX-domain errors that
 * name only the last path component.
 */
#include "Vocalith/chatterbox/TokenizerJson.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/Error.h"

namespace vocalith {

std::string readWholeFile(const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    if (!in)
        throw platform::Error(std::string(platform::domains::posix), errno,
                              "The file \u201C" + url.filename().string() + "\u201D couldn\u2019t be opened: " +
                                  std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only the input stream is checked: inserting an empty file sets the fail bit on the buffer,
    // yet is a valid empty result.
    if (in.bad())
        throw platform::Error(std::string(platform::domains::posix), EIO,
                              "The file \u201C" + url.filename().string() + "\u201D couldn\u2019t be read.");
    return buffer.str();
}

}  // namespace vocalith
