#include "platform/foundation/Sandbox.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include <sys/stat.h>

#include "platform/foundation/NotificationCenter.h"

namespace fnd {
namespace {

constexpr const char* kDefaultRootName = "orvane-data";
constexpr const char* kAppGroupsFolder = "AppGroups";

// Every root ever set stays alive here, so that the reference root() hands
// out remains valid even when another thread sets a new root meanwhile.
struct SandboxRoots {
    std::mutex mutex;
    std::deque<std::filesystem::path> history;
    std::atomic<const std::filesystem::path*> current{nullptr};
};

SandboxRoots& sandboxRoots() {
    static SandboxRoots roots;
    return roots;
}

// Absolute and lexically normal, without a trailing separator, so that
// component-wise comparisons in contains() are exact.
std::filesystem::path normalisedAbsolute(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        absolute = path;
    }
    std::filesystem::path normal = absolute.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

const std::filesystem::path* installRoot(const std::filesystem::path& root) {
    SandboxRoots& roots = sandboxRoots();
    std::lock_guard lock(roots.mutex);
    roots.history.push_back(normalisedAbsolute(root));
    const std::filesystem::path* installed = &roots.history.back();
    roots.current.store(installed, std::memory_order_release);
    return installed;
}

// Creates `path` (one level) private to the user; an existing folder is
// tightened to 0700 because every folder of the sandbox holds user data.
void makePrivateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may only have removed bits; set them exactly.
        ::chmod(path.c_str(), 0700);
        return;
    }
    if (errno != EEXIST) {
        return;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0) {
        ::chmod(path.c_str(), st.st_mode & 0700);
    }
}

void makePrivateFolders(const std::filesystem::path& root, const std::filesystem::path& relative) {
    std::filesystem::path path = root;
    for (const auto& component : relative) {
        path /= component;
        makePrivateFolder(path);
    }
}

bool isValidGroupId(const std::string& groupId) {
    if (groupId.empty() || groupId == "." || groupId.find("..") != std::string::npos) {
        return false;
    }
    for (char c : groupId) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path Sandbox::resolveRoot(int argc, const char* const* argv) {
    static constexpr std::string_view kOption = "--data";
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        std::string_view arg = argv[i];
        if (arg == kOption) {
            if (i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '\0') {
                return std::filesystem::path(argv[i + 1]);
            }
            continue;
        }
        if (arg.size() > kOption.size() + 1 && arg.substr(0, kOption.size()) == kOption &&
            arg[kOption.size()] == '=') {
            return std::filesystem::path(std::string(arg.substr(kOption.size() + 1)));
        }
    }
    if (const char* home = std::getenv("ORVANE_HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home);
    }
    return std::filesystem::path(".") / kDefaultRootName;
}

void Sandbox::setRoot(const std::filesystem::path& root) {
    const std::filesystem::path& installed = *installRoot(root);
    // The root may be a folder the user named: create it private, but leave
    // the permissions of an existing one alone.
    if (::mkdir(installed.c_str(), 0700) == 0) {
        ::chmod(installed.c_str(), 0700);
    } else if (errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(installed, ec);
        ::chmod(installed.c_str(), 0700);
    }
    makePrivateFolders(installed, "Documents");
    makePrivateFolders(installed, "Library/Application Support");
    makePrivateFolders(installed, "Library/Caches");
    makePrivateFolders(installed, "tmp");
}

const std::filesystem::path& Sandbox::root() {
    SandboxRoots& roots = sandboxRoots();
    if (const auto* current = roots.current.load(std::memory_order_acquire)) {
        return *current;
    }
    std::lock_guard lock(roots.mutex);
    if (const auto* current = roots.current.load(std::memory_order_acquire)) {
        return *current;
    }
    // Nothing is created for the default root until setRoot() asks.
    roots.history.push_back(normalisedAbsolute(std::filesystem::path(".") / kDefaultRootName));
    roots.current.store(&roots.history.back(), std::memory_order_release);
    return roots.history.back();
}

std::filesystem::path Sandbox::documents() {
    return root() / "Documents";
}

std::filesystem::path Sandbox::library() {
    return root() / "Library";
}

std::filesystem::path Sandbox::applicationSupport() {
    return root() / "Library" / "Application Support";
}

std::filesystem::path Sandbox::caches() {
    return root() / "Library" / "Caches";
}

std::filesystem::path Sandbox::temporary() {
    return root() / "tmp";
}

std::filesystem::path Sandbox::appGroupContainer(const std::string& groupId) {
    if (!isValidGroupId(groupId)) {
        return {};
    }
    const std::filesystem::path& base = root();
    std::filesystem::path container = base / kAppGroupsFolder / groupId;
    if (!contains(container)) {
        return {};
    }
    makePrivateFolders(base, std::filesystem::path(kAppGroupsFolder) / groupId);
    return container;
}

bool Sandbox::contains(const std::filesystem::path& path) {
    if (path.empty()) {
        return false;
    }
    const std::filesystem::path candidate = normalisedAbsolute(path);
    const std::filesystem::path& base = root();
    auto b = base.begin();
    auto c = candidate.begin();
    for (; b != base.end(); ++b, ++c) {
        if (c == candidate.end() || *b != *c) {
            return false;
        }
    }
    return true;
}

// MARK: - ProtectedData

namespace {

std::atomic<bool> gProtectedDataAvailable{true};
// Recursive: an observer may itself change the state while handling a post.
std::recursive_mutex gProtectedDataMutex;

}  // namespace

bool ProtectedData::isAvailable() {
    return gProtectedDataAvailable.load(std::memory_order_acquire);
}

void ProtectedData::setAvailable(bool available) {
    // Serialised so that observers see the transitions in the order they
    // happened.
    std::lock_guard lock(gProtectedDataMutex);
    const bool was = gProtectedDataAvailable.load(std::memory_order_acquire);
    if (was == available) {
        return;
    }
    if (available) {
        gProtectedDataAvailable.store(true, std::memory_order_release);
        NotificationCenter::defaultCenter().post(kProtectedDataDidBecomeAvailableNotification);
    } else {
        // "Will" become unavailable: observers still get to read and write
        // protected files while they handle it.
        NotificationCenter::defaultCenter().post(kProtectedDataWillBecomeUnavailableNotification);
        gProtectedDataAvailable.store(false, std::memory_order_release);
    }
}

}  // namespace fnd
