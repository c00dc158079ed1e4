#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Result.h"

namespace mc {

// One advertiser as its discovery file tells it.
struct DiscoveryEntry {
    std::string id;  // the advertiser's peer identifier: 16 hexadecimal digits
    std::string displayName;
    int port = 0;  // TCP on 127.0.0.1
    int64_t pid = 0;
};

// 1 to 15 lower-case letters, digits and hyphens.
bool isValidServiceType(std::string_view serviceType);

// The folder of one service type's advertisers: $XDG_RUNTIME_DIR/orvane-peer/<service type>/
// (/tmp/orvane-peer-<uid>/<service type>/ without a runtime folder), made 0700 and refused when
// another user owns it or others may enter it. One 0600 JSON file "<id>.json" an advertiser.
class DiscoveryFolder {
public:
    static fnd::Result<DiscoveryFolder> forServiceType(std::string_view serviceType);
    // A folder under another root (tests).
    static fnd::Result<DiscoveryFolder> under(const std::filesystem::path& root, std::string_view serviceType);

    const std::filesystem::path& path() const { return path_; }
    // Writes the entry's file atomically (a private temporary file, then renamed).
    fnd::Status publish(const DiscoveryEntry& entry) const;
    void withdraw(const std::string& id) const;
    // The advertisers whose process still runs, in order of identifier; the files of ended
    // processes are removed, and files that are not well-formed entries are passed over.
    std::vector<DiscoveryEntry> entries() const;

private:
    explicit DiscoveryFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// Watches a discovery folder with inotify and calls `changed` on its own thread whenever an
// entry appears or goes, and once at the start.
class DiscoveryWatcher {
public:
    DiscoveryWatcher(std::filesystem::path folder, std::function<void()> changed);
    ~DiscoveryWatcher();
    DiscoveryWatcher(const DiscoveryWatcher&) = delete;
    DiscoveryWatcher& operator=(const DiscoveryWatcher&) = delete;

private:
    void run();
    std::filesystem::path folder_;
    std::function<void()> changed_;
    int inotify_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace mc
