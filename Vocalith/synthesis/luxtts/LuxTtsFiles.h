#pragma once
// Reading the LuxTTS front end's files whole, failing with the file system's error.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vocalith::luxtts {

// Every byte of the file; throws a platform::Error (Cocoa domain: 260 for a missing file, 256 for
// one that cannot be read) whose description names the file.
std::string readWholeFile(const std::filesystem::path& path);

// Calls `f` with every non-empty line of `text`. Lines end at a line feed; a carriage return
// right before it makes one character with it, which ends no line, so CR LF files are one line.
template <class F>
void forEachLine(std::string_view text, F&& f) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && (text[i] != '\n' || (i > 0 && text[i - 1] == '\r'))) continue;
        if (i > start) f(text.substr(start, i - start));
        start = i + 1;
    }
}

}  // namespace vocalith::luxtts
