/*
 * Moves a portable build into the user's Applications folder at start-up and clears out copies
 * under former names. The move copies to a hidden neighbour, trashes what is in the way, renames
 * the copy into place, writes a marker, launches the copy and ends the process; a failure up to
 * the rename leaves the caller to go on from where it runs. The marker file is what the old
 * process passes on to the new one. Launching, unmounting and quitting go through functions in
 * Environment, which standard() fills with the real ones.
 */
#include "app/core/install/InstallLocation.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"
#include "platform/paths/AtomicFile.h"
#include "platform/paths/Paths.h"

extern char** environ;

namespace ostrel::install {

namespace fs = std::filesystem;

namespace {

const platform::log::Logger& installLogger() {
    static const platform::log::Logger logger("install");
    return logger;
}

bool startsWith(const fs::path& path, const fs::path& folder) {
    // The closing "/" on the folder keeps "/x/Apps2/a" from counting as inside "/x/Apps".
    const auto p = path.lexically_normal().string(), f = (folder.lexically_normal() / "").string();
    return p.starts_with(f);
}

// Absolute and without a trailing "/": "/x/Ostrel.AppDir/" names "Ostrel.AppDir", not "".
fs::path normalised(const fs::path& path) {
    std::error_code ec;
    auto p = fs::absolute(path, ec);
    if (ec) p = path;
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// Links resolved as far as the path exists, so that a linked home or Applications folder is
// recognised as the place it leads to.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    // weakly_canonical accepts a path whose tail does not exist yet, such as an Applications
    // folder not made so far; on an error the unresolved path is compared instead.
    auto r = fs::weakly_canonical(normalised(path), ec);
    return ec ? normalised(path) : normalised(r);
}

bool isInside(const fs::path& path, const fs::path& folder) { return startsWith(resolved(path), resolved(folder)); }

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Whether the previous start moved the application and started this one; the marker is used up.
bool consumeRelaunchMarker(const fs::path& marker) {
    if (marker.empty()) return false;
    std::error_code ec;
    // remove() is true just when a file was there and is now gone, so the test and the using up
    // are one step.
    return fs::remove(marker, ec) && !ec;
}

// "%"-encodes a path for the trash record, leaving "/" and unreserved characters.
std::string encodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte: a space becomes "%20", "%" becomes "%25", and a UTF-8 "é" becomes
    // "%C3%A9". The bytes are unsigned, so that values from 0x80 up index the hex table correctly.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string nowText() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::optional<std::string> copyRecursively(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Links are copied as links, so that those inside an application folder keep their targets
    // instead of being followed.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> moveToTrash(const fs::path& path, const fs::path& trash) {
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    if (!ec) fs::create_directories(trash / "info", ec);
    if (ec) return ec.message();
    const auto base = path.filename().string();
    // A free name: the record is created exclusively first, so two trashings never share one.
    for (int n = 1; n < 10000; ++n) {
        // A second "Ostrel.AppImage" is tried as "Ostrel.AppImage.2", then ".3"; the record and
        // the file share the name.
        const auto name = n == 1 ? base : base + "." + std::to_string(n);
        const auto info = trash / "info" / (name + ".trashinfo");
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::string(std::strerror(errno));
        }
        const auto record = "[Trash Info]\nPath=" + encodePath(fs::absolute(path).lexically_normal().string()) +
                            "\nDeletionDate=" + nowText() + "\n";
        const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        ::close(fd);
        if (!written) {
            fs::remove(info, ec);
            return std::string("could not write the trash record");
        }
        fs::rename(path, trash / "files" / name, ec);
        if (ec == std::errc::cross_device_link) {
            // Another file system: copy, then remove the original.
            if (auto failure = copyRecursively(path, trash / "files" / name)) {
                fs::remove_all(trash / "files" / name, ec);
                fs::remove(info, ec);
                return failure;
            }
            // Also replaces the cross-device error in `ec`, so the check below sees the outcome of
            // this removal.
            fs::remove_all(path, ec);
        }
        if (ec) {
            std::error_code ignored;
            fs::remove(info, ignored);
            return ec.message();
        }
        return std::nullopt;
    }
    return std::string("no free name in the trash");
}

bool isDevelopmentBuild(const fs::path& location) {
    const auto p = location.string();
    // The slashes make it match whole folders at any depth: "/x/build/a" matches, "/x/builds/a"
    // does not.
    return p.find("/DerivedData/") != std::string::npos || p.find("/build/") != std::string::npos;
}

bool moveToApplicationsIfNeeded(const Environment& env, const std::function<void()>& completion) {
    if (!env.runningLocation) return false;
    // Read before the location checks, so that a start which turns out to be installed uses the
    // marker up too and a later start from outside can move.
    const bool relaunched = consumeRelaunchMarker(env.relaunchMarker);
    const auto running = normalised(*env.runningLocation);
    const auto applications = normalised(env.applicationsFolder);
    if (isInside(running, applications)) return false;
    if (isDevelopmentBuild(running)) return false;

    auto fail = [&](const std::string& why) {
        installLogger().error("Could not copy Trelisk into Applications: " + why);
        return false;
    };
    if (relaunched) {
        // The copy the last start moved still does not look installed: moving again would repeat
        // at every start.
        installLogger().error("Not moving again: this copy was started by the move into " + applications.string());
        return false;
    }
    const auto name = running.filename();
    if (name.empty() || name == "." || name == "..") return fail("no application file in " + running.string());
    const auto destination = applications / name;
    // The destination may be the running file itself under another path; going on would trash the
    // application being run.
    if (sameFile(running, destination)) return false;
    std::error_code ec;
    fs::create_directories(applications, ec);
    if (ec) return fail(ec.message());
    // Copy first, beside the destination, so that a failed copy leaves the installed copy alone.
    std::string hidden = ".";
    hidden += name.string();
    hidden += ".partial-" + std::to_string(std::random_device{}());
    const auto partial = applications / hidden;
    if (auto failure = copyRecursively(running, partial)) {
        fs::remove_all(partial, ec);
        return fail(*failure);
    }
    // symlink_status does not follow links: a dangling link still counts as in the way, and a link
    // to a folder is not taken for a folder. Files and links go to the trash without the
    // identifier test.
    if (const auto status = fs::symlink_status(destination, ec); fs::exists(status)) {
        // Only an older copy of the application is replaced; a folder of anything else stays.
        if (fs::is_directory(status) && env.identifierOf(destination) != env.bundleIdentifier) {
            fs::remove_all(partial, ec);
            return fail(destination.string() + " is not a copy of Trelisk");
        }
        if (auto failure = moveToTrash(destination, env.trashFolder)) {
            fs::remove_all(partial, ec);
            return fail(*failure);
        }
    }
    // Same folder, hence same file system: the finished copy appears under its name in one step.
    fs::rename(partial, destination, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        return fail(ec.message());
    }

    // Has to be on disk before the launch, since the new process looks for it at its start. What
    // counts is that the file exists; its text is not read here.
    if (!env.relaunchMarker.empty()) {
        fs::create_directories(env.relaunchMarker.parent_path(), ec);
        if (!ec) platform::paths::writeAtomically(env.relaunchMarker, destination.string());
    }
    // When no copy was started, the marker is taken back and this process does the set-up itself
    // through `completion`; true tells the caller not to do it again.
    if (auto failure = env.launch(destination)) {
        installLogger().error("Could not open the copy in Applications: " + *failure);
        consumeRelaunchMarker(env.relaunchMarker);
        completion();
        return true;
    }
    for (const auto& prefix : env.volumePrefixes) {
        if (!startsWith(running, prefix)) continue;
        // With the prefix "/media/ada", "/media/ada/Installer/Ostrel.AppImage" gives
        // "Installer/Ostrel.AppImage", whose first part makes "/media/ada/Installer" the volume to
        // unmount.
        const auto relative = running.lexically_normal().lexically_relative(prefix.lexically_normal());
        if (relative.empty() || relative.begin() == relative.end()) break;
        env.eject(prefix / *relative.begin());
        break;
    }
    env.terminate();
    return true;
}

void removeOldCopies(const Environment& env) {
    if (!env.runningLocation || !isInside(*env.runningLocation, env.applicationsFolder)) return;
    // The former names are looked up with the running file's own extension: "Ostrel.AppImage"
    // leads to "Trelisk.AppImage".
    const auto extension = env.runningLocation->extension();
    for (const char* name : {"Trelisk", "Quillaby"}) {
        const auto candidate = env.applicationsFolder / (std::string(name) + extension.string());
        if (candidate.lexically_normal() == env.runningLocation->lexically_normal()) continue;
        // Catches the running copy reached through a link, which the comparison of texts above
        // misses.
        if (sameFile(candidate, *env.runningLocation)) continue;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) continue;
        // No identifier compares unequal, so a copy that cannot be identified stays. A failed
        // trashing is ignored.
        if (env.identifierOf(candidate) == env.bundleIdentifier) moveToTrash(candidate, env.trashFolder);
    }
}

Environment Environment::standard() {
    Environment env;
    if (const char* appImage = std::getenv("APPIMAGE"); appImage && *appImage) env.runningLocation = fs::path(appImage);
    env.applicationsFolder = platform::paths::home() / "Applications";
    env.trashFolder = platform::paths::dataHome() / "Trash";
    env.relaunchMarker = platform::paths::stateHome() / "Trelisk" / "started-by-move";
    const char* user = std::getenv("USER");
    const std::string who = user ? user : "";
    env.volumePrefixes = {fs::path("/media") / who, fs::path("/run/media") / who, "/mnt"};
    env.bundleIdentifier = platform::bundle::Bundle::main()->string("CFBundleIdentifier").value_or("");
    // A copy is identified by the information dictionary of an unpacked application folder;
    // an AppImage cannot be read without mounting it and is left alone.
    env.identifierOf = [](const fs::path& candidate) -> std::optional<std::string> {
        for (const char* info : {"usr/bin/Info.json", "bin/Info.json"}) {
            std::error_code ec;
            if (fs::is_regular_file(candidate / info, ec))
                return platform::bundle::Bundle::fromFile(candidate / info).string("CFBundleIdentifier");
        }
        return std::nullopt;
    };
    env.launch = [](const fs::path& path) -> std::optional<std::string> {
        // The argument list goes straight to the program: no shell.
        pid_t pid = 0;
        std::string program = path.string();
        char* argv[] = {program.data(), nullptr};
        // posix_spawn returns the error number itself instead of reporting through errno. Success
        // means the process was created, not that the application came up.
        if (int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ); rc != 0)
            return std::string(std::strerror(rc));
        return std::nullopt;
    };
    env.eject = [](const fs::path& volume) {
        pid_t pid = 0;
        std::string program = "umount", target = volume.string();
        char* argv[] = {program.data(), target.data(), nullptr};
        posix_spawnp(&pid, "umount", nullptr, nullptr, argv, environ);
    };
    env.terminate = [] { std::exit(0); };
    return env;
}

}  // namespace ostrel::install
