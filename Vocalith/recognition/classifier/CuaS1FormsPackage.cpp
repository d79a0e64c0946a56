/*
 * Turns a package path into one that can be compiled without symbolic links. prepare() first walks
 * the resolved package and judges each link by its target, so an outside link is refused before a
 * byte is copied. A package without links is used in place; otherwise PackageCopy rebuilds it in a
 * fresh temporary folder, which the caller later drops through removeTemporaryDirectory().
 */
#include "Vocalith/recognition/classifier/CuaS1FormsPackage.h"

#include <set>

#include "Vocalith/recognition/classifier/CuaS1FormsError.h"
#include "platform/core/UUID.h"

namespace fs = std::filesystem;

namespace vocalith {

namespace {

// Compares path text, so both sides must already be canonical: /p/data under /p gives "data",
// while /home gives "../home". An empty result means no relative path exists.
bool lies(const fs::path& path, const fs::path& inside) {
    const auto rel = path.lexically_relative(inside);
    return !rel.empty() && *rel.begin() != "..";
}

struct PackageCopy {
    std::int64_t entries = 0;

    // The entry count is shared by the whole recursion, but `ancestors` belongs to one branch. Two
    // sibling links to one folder are therefore both copied, while a link back to an enclosing
    // folder throws.
    void copy(const fs::path& source, const fs::path& destination, const std::set<fs::path>& ancestors) {
        if (++entries > CuaS1FormsPackage::maxCopiedEntries)
            throw CuaS1FormsError::invalidModel("Package has too many files to copy");
        const fs::path resolved = fs::canonical(source);
        if (fs::is_directory(resolved)) {
            if (ancestors.count(resolved)) throw CuaS1FormsError::invalidModel("Package contains a symbolic-link cycle");
            auto inner = ancestors;
            inner.insert(resolved);
            fs::create_directory(destination);
            for (const auto& entry : fs::directory_iterator(source))
                copy(entry.path(), destination / entry.path().filename(), inner);
        } else {
            fs::copy_file(resolved, destination);
        }
    }
};

}  // namespace

CuaS1FormsPackage CuaS1FormsPackage::prepare(const fs::path& given) {
    // "forms.mlpackage/" has an empty filename, so its parent path is taken to keep a name for the
    // copy.
    const fs::path location = given.has_filename() ? given : given.parent_path();
    std::error_code ec;
    fs::path resolved = fs::canonical(location, ec);
    if (ec) resolved = fs::weakly_canonical(location);

    bool hasLinks = false;
    fs::recursive_directory_iterator walk(resolved, ec);
    if (!ec) {
        for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
            if (ec) break;
            if (!walk->is_symlink()) continue;  // throws on a read error
            hasLinks = true;
            // Resolved from the link's own folder, so a dangling link is judged by where it points.
            const fs::path target = fs::weakly_canonical(walk->path().parent_path() / fs::read_symlink(walk->path()));
            if (target != resolved && !lies(target, resolved))
                throw CuaS1FormsError::invalidModel("Package contains a symbolic link that points outside the package");
        }
    }
    if (!hasLinks) return {resolved, std::nullopt};

    const fs::path temporary = fs::temp_directory_path() / platform::UUID().uuidString();
    fs::create_directories(temporary);
    try {
        PackageCopy().copy(resolved, temporary / location.filename(), {});
    } catch (...) {
        // A half-made copy is removed here, because the caller never receives its path.
        fs::remove_all(temporary, ec);
        throw;
    }
    return {temporary / location.filename(), temporary};
}

void CuaS1FormsPackage::removeTemporaryDirectory() const {
    if (!temporaryDirectory) return;
    std::error_code ec;
    fs::remove_all(*temporaryDirectory, ec);
}

}  // namespace vocalith
