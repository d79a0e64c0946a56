/*
 * Names the application behind a process by trying one source after another and returning the
 * first answer that is not empty. The control group is parsed once into three candidates; the
 * flatpak and snap ones outrank what the client said about itself, while the desktop one waits
 * until the launch variables in the environment have been tried. The parsers are pure functions on
 * text, and a file that cannot be read reaches them as empty text, so "absent" and "says nothing"
 * take the same path. A process id of zero or less skips the process folder and leaves only the
 * hints.
 */
#include "platform/audio/ApplicationIdentity.h"

#include "platform/paths/WholeFile.h"

#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace platform::audio {

namespace {

// Another process's files are its own: one may be endless (a device, a huge sparse file) or a
// pipe that never answers. Reads at most 64 KiB without waiting; anything else counts as absent.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

std::string readSmallFile(const std::filesystem::path& path) {
    return paths::readFileUpTo(path, kMaxProcFileBytes).value_or(std::string());
}

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// systemd escapes "-" in unit names as "\x2d".
std::string unescapeUnit(std::string_view s) {
    std::string out;
    // The step of 3 and the loop's own increment skip the four escaped characters: "my\x2dapp"
    // becomes "my-app". Near the end substr() yields fewer than four characters, which cannot
    // match.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.substr(i, 4) == "\\x2d") {
            out += '-';
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string stripDesktopSuffix(std::string id) {
    constexpr std::string_view suffix = ".desktop";
    // The strict comparison leaves a bare ".desktop" whole, so a non-empty id never becomes empty.
    if (id.size() > suffix.size() && id.ends_with(suffix)) id.resize(id.size() - suffix.size());
    return id;
}

struct CgroupIds {
    std::string flatpak;
    std::string snap;
    std::string desktop;
};

// The unit names of the process's control group, as the desktop's launchers name them:
// "app-flatpak-<id>-<n>.scope", "snap.<name>.<app>-<uuid>.scope",
// "app[-<launcher>]-<desktop id>-<random>.scope" or "app[-<launcher>]-<desktop id>[@<random>].service".
CgroupIds cgroupIds(const std::string& cgroup) {
    CgroupIds ids;
    std::istringstream lines(cgroup);
    std::string line;
    while (std::getline(lines, line)) {
        // The path follows the second colon, as in "0::/user.slice/x.scope". With no colon at all,
        // npos + 1 wraps to 0 and the outer search finds nothing either, so the line is skipped.
        auto colon = line.find(':', line.find(':') + 1);
        if (colon == std::string::npos) continue;
        std::string_view path = std::string_view(line).substr(colon + 1);
        std::size_t start = 0;
        // Every path component is tested, and a later match overwrites an earlier one, so the
        // innermost unit wins.
        while (start <= path.size()) {
            auto end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            std::string_view unit = path.substr(start, end - start);
            start = end + 1;
            if (unit.starts_with("app-flatpak-") && unit.ends_with(".scope")) {
                std::string_view rest = unit.substr(12, unit.size() - 12 - 6);
                auto dash = rest.rfind('-');
                // Only a numeric tail is cut: "org.example.App-123" gives "org.example.App", while
                // "org.example.App-beta" stays whole.
                if (dash != std::string_view::npos && isDigits(rest.substr(dash + 1))) rest = rest.substr(0, dash);
                if (!rest.empty()) ids.flatpak = std::string(rest);
            } else if (unit.starts_with("snap.")) {
                std::string_view rest = unit.substr(5);
                auto dot = rest.find('.');
                if (dot != std::string_view::npos && dot > 0) ids.snap = std::string(rest.substr(0, dot));
            } else if (unit.starts_with("app-") && (unit.ends_with(".scope") || unit.ends_with(".service"))) {
                bool scope = unit.ends_with(".scope");
                std::string_view rest = unit.substr(4, unit.size() - 4 - (scope ? 6 : 8));
                if (auto at = rest.find('@'); at != std::string_view::npos) rest = rest.substr(0, at);
                std::vector<std::string_view> parts;
                std::size_t p = 0;
                // Dashes inside an id are escaped, so a plain dash separates parts:
                // "app-gnome-org.example.Edit-42.scope" gives "gnome", "org.example.Edit" and
                // "42".
                while (true) {
                    auto d = rest.find('-', p);
                    parts.push_back(rest.substr(p, d == std::string_view::npos ? std::string_view::npos : d - p));
                    if (d == std::string_view::npos) break;
                    p = d + 1;
                }
                if (scope && parts.size() > 1) parts.pop_back();  // the random part
                // More than a launcher and an id means a dash that was not escaped. Where the id
                // starts is then unknown, so the unit is passed over.
                if (!parts.empty() && !parts.back().empty() && parts.size() <= 2)
                    ids.desktop = stripDesktopSuffix(unescapeUnit(parts.back()));
            }
            if (end == path.size()) break;
        }
    }
    return ids;
}

std::string flatpakInfoName(const std::string& info) {
    std::istringstream lines(info);
    std::string line;
    bool inApplication = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '[') {
            inApplication = line == "[Application]";
        } else if (inApplication && line.starts_with("name=")) {
            return line.substr(5);
        }
    }
    return {};
}

std::string environmentValue(const std::string& environ, std::string_view name) {
    std::size_t start = 0;
    while (start < environ.size()) {
        auto end = environ.find('\0', start);
        if (end == std::string::npos) end = environ.size();
        std::string_view entry(environ.data() + start, end - start);
        // The "=" must follow directly, or a name would also match a longer variable that begins
        // with it.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return std::string(entry.substr(name.size() + 1));
        start = end + 1;
    }
    return {};
}

std::string desktopIdOfFile(const std::string& path) {
    if (path.empty()) return {};
    return stripDesktopSuffix(std::filesystem::path(path).filename().string());
}

}  // namespace

std::string applicationIdentity(int processId, const ProcessHints& hints, const std::filesystem::path& procRoot) noexcept try {
    CgroupIds ids;
    std::filesystem::path proc;
    if (processId > 0) {
        proc = procRoot / std::to_string(processId);
        ids = cgroupIds(readSmallFile(proc / "cgroup"));
        // Read through the process's own root folder, and only when the control group named no
        // flatpak.
        if (ids.flatpak.empty()) ids.flatpak = flatpakInfoName(readSmallFile(proc / "root" / ".flatpak-info"));
    }
    if (!ids.flatpak.empty()) return ids.flatpak;
    if (!ids.snap.empty()) return ids.snap;
    if (!hints.applicationId.empty()) return stripDesktopSuffix(hints.applicationId);
    if (processId > 0) {
        std::string environ = readSmallFile(proc / "environ");
        for (auto name : {"GIO_LAUNCHED_DESKTOP_FILE", "BAMF_DESKTOP_FILE_HINT"})
            if (auto id = desktopIdOfFile(environmentValue(environ, name)); !id.empty()) return id;
    }
    if (!ids.desktop.empty()) return ids.desktop;
    if (!hints.processBinary.empty()) return hints.processBinary;
    if (processId > 0) {
        // Last resort: the kernel's short command name, which ends in a newline.
        std::string comm = readSmallFile(proc / "comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
        return comm;
    }
    return {};
} catch (const std::exception&) {
    // Out of memory while reading another process: no identity rather than a failed listing.
    return {};
}

}  // namespace platform::audio
