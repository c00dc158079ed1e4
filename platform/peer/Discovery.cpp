/*
 * Lets processes of one user on one machine find each other through small JSON files in a private
 * folder. An advertiser publishes its entry and withdraws it when it stops; listing reads the
 * entries back and, on the way, deletes the files of processes that have ended. The watcher passes
 * no details to its callback, so the receiver lists the folder again to learn what changed. A
 * DiscoveryFolder is built only after privateFolder has accepted both its root and the folder
 * itself, except that a caller of under() answers for the root.
 */
#include "platform/peer/Discovery.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/peer/Channel.h"

namespace mc {

namespace discovery_detail {

constexpr const char* kEntrySuffix = ".json";
// Bounds what readEntry loads into memory; a larger file counts as malformed.
constexpr size_t kMaxEntryBytes = 4096;

fnd::Error discoveryError(const std::string& description) {
    return fnd::Error(kPeerErrorDomain, kPeerErrorUnknown, {{fnd::kLocalizedDescriptionKey, description}});
}

// The identifier becomes a file name, so letting through only these 16 characters keeps slashes
// and dots out: "../escape" is refused before any path is built from it.
bool isPeerIdentifier(std::string_view id) {
    return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Makes `folder` when missing and accepts it only as this user's own, closed to others.
fnd::Status privateFolder(const std::filesystem::path& folder) {
    // EEXIST is no failure, since an earlier run or another process may have made the folder; the
    // checks below decide in either case. mkdir makes one level only, so the parent must exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return discoveryError("The discovery folder could not be made.");
    }
    struct stat info {};
    // lstat judges a symbolic link as itself, so a link to a directory fails S_ISDIR. The mask
    // finds any right of group or others: 0755 & 077 leaves 055 and is refused, 0700 leaves 0.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        return discoveryError("The discovery folder is not this user's own.");
    }
    return {};
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means that it does
// but belongs to another user. Zero and negative numbers are refused first because kill takes them
// as process groups.
bool processRuns(int64_t pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<DiscoveryEntry> readEntry(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
        static_cast<size_t>(info.st_size) > kMaxEntryBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, bad syntax gives a discarded value, which is not an object
    // either, so it leaves by the same return as a valid array or number.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    DiscoveryEntry entry;
    // at() throws for a missing key and get() for a wrong type; both end as "no entry".
    try {
        entry.id = json.at("id").get<std::string>();
        entry.displayName = json.at("displayName").get<std::string>();
        entry.port = json.at("port").get<int>();
        entry.pid = json.at("pid").get<int64_t>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // The name must match the identifier inside, so that one identifier has one file and
    // withdraw(id) finds it.
    if (!isPeerIdentifier(entry.id) || file.filename() != entry.id + kEntrySuffix || entry.port <= 0 ||
        entry.port > 65535) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace discovery_detail

using namespace discovery_detail;

bool isValidServiceType(std::string_view serviceType) {
    return !serviceType.empty() && serviceType.size() <= 15 &&
           std::all_of(serviceType.begin(), serviceType.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

fnd::Result<DiscoveryFolder> DiscoveryFolder::forServiceType(std::string_view serviceType) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the folder under /tmp.
    if (runtime != nullptr && *runtime == '/') {
        std::filesystem::path root = std::filesystem::path(runtime) / "orvane-peer";
        if (auto made = privateFolder(root); !made) return made.error();
        return under(root, serviceType);
    }
    // The user id keeps the roots of different users apart in the shared /tmp, and privateFolder
    // refuses a root that another user made first.
    std::filesystem::path root = "/tmp/orvane-peer-" + std::to_string(::getuid());
    if (auto made = privateFolder(root); !made) return made.error();
    return under(root, serviceType);
}

fnd::Result<DiscoveryFolder> DiscoveryFolder::under(const std::filesystem::path& root,
                                                    std::string_view serviceType) {
    // Checked before the path is built, because the service type becomes a folder name: "../up"
    // would otherwise lead out of the root.
    if (!isValidServiceType(serviceType)) {
        return fnd::Error(kPeerErrorDomain, kPeerErrorInvalidParameter,
                          {{fnd::kLocalizedDescriptionKey, "The service type is not valid."}});
    }
    std::filesystem::path folder = root / std::string(serviceType);
    if (auto made = privateFolder(folder); !made) return made.error();
    return DiscoveryFolder(folder);
}

fnd::Status DiscoveryFolder::publish(const DiscoveryEntry& entry) const {
    if (!isPeerIdentifier(entry.id)) return discoveryError("The entry's identifier is not valid.");
    const std::string text = nlohmann::json{{"id", entry.id},
                                            {"displayName", entry.displayName},
                                            {"port", entry.port},
                                            {"pid", entry.pid}}
                                 .dump();
    const std::filesystem::path target = path_ / (entry.id + kEntrySuffix);
    // Through a temporary file of its own name: a watcher never reads half a file, and two
    // publishers of one entry never write into each other's temporary file.
    const fnd::Data bytes(text.data(), text.size());
    if (!fnd::FileManager::defaultManager().writeAtomically(target, bytes)) {
        return discoveryError("The discovery file could not be written.");
    }
    return {};
}

void DiscoveryFolder::withdraw(const std::string& id) const {
    if (!isPeerIdentifier(id)) return;
    ::unlink((path_ / (id + kEntrySuffix)).c_str());
}

std::vector<DiscoveryEntry> DiscoveryFolder::entries() const {
    std::vector<DiscoveryEntry> found;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(path_, error)) {
        const std::string name = item.path().filename().string();
        // The length test comes first, as size() - 5 would wrap around for a shorter name.
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, kEntrySuffix) != 0) continue;
        auto entry = readEntry(item.path());
        if (!entry) continue;
        if (!processRuns(entry->pid)) {
            ::unlink(item.path().c_str());
            continue;
        }
        found.push_back(std::move(*entry));
    }
    std::sort(found.begin(), found.end(),
              [](const DiscoveryEntry& a, const DiscoveryEntry& b) { return a.id < b.id; });
    return found;
}

DiscoveryWatcher::DiscoveryWatcher(std::filesystem::path folder, std::function<void()> changed)
    : folder_(std::move(folder)), changed_(std::move(changed)) {
    // Non-blocking, so that run() can read until the queue is empty without getting stuck there.
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ >= 0) {
        ::inotify_add_watch(inotify_, folder_.c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE);
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
}

// The order matters: the byte ends the poll, the join waits for a callback under way, and only
// then are the descriptors closed that the thread was using. It must not run on the watcher's own
// thread, which cannot join itself.
DiscoveryWatcher::~DiscoveryWatcher() {
    if (wake_[1] >= 0) {
        const char stop = 1;
        (void)!::write(wake_[1], &stop, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : {inotify_, wake_[0], wake_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void DiscoveryWatcher::run() {
    // The watch was added before the thread began, so a file that appears during this first call
    // is queued as an event and not missed.
    if (changed_) changed_();
    // An advertiser's process may end without withdrawing its file, which inotify does not
    // see: the folder is read again every few seconds too.
    constexpr int kRereadMs = 2000;
    char buffer[4096];
    while (true) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {inotify_, POLLIN, 0}};
        int ready = ::poll(fds, inotify_ >= 0 ? 2 : 1, kRereadMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[0].revents & (POLLIN | POLLHUP)) != 0) return;
        // The events' contents are dropped; a burst of them leads to one callback.
        if (inotify_ >= 0 && (fds[1].revents & POLLIN) != 0) {
            while (::read(inotify_, buffer, sizeof buffer) > 0) {
            }
        }
        // Reached after a timeout too, so the callback also runs when nothing has changed.
        if (changed_) changed_();
    }
}

}  // namespace mc
