#pragma once
// A model package ready to compile: the package itself, or, when it holds symbolic links, a copy
// with every link replaced by what it points to. Links may only point inside the package.

#include <filesystem>
#include <optional>

namespace vocalith {

struct CuaS1FormsPackage {
    std::filesystem::path url;                                // the package to compile
    std::optional<std::filesystem::path> temporaryDirectory;  // set only when the package was copied

    // Throws CuaS1FormsError.invalidModel for a link whose target lies outside the package, for a
    // link cycle, and for a copy that would exceed maxCopiedEntries; file errors as
    // std::filesystem reports them.
    static CuaS1FormsPackage prepare(const std::filesystem::path& location);
    // Removes the temporary folder, if any; errors are ignored.
    void removeTemporaryDirectory() const;

    // Links inside a package can fan out (two links to one folder, each holding two more...): a
    // copy is refused beyond this many files and folders.
    static constexpr std::int64_t maxCopiedEntries = 100000;

    bool operator==(const CuaS1FormsPackage&) const = default;
};

}  // namespace vocalith
