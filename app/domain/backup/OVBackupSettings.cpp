/*
 * Caches the prefix of backup entry paths, recomputed at construction and on each flag change, and
 * joins relative paths to it.
 */
#include "app/domain/backup/OVBackupSettings.h"

#include "app/core/model/UserAccount.h"

namespace orv {

OVBackupSettings::OVBackupSettings(std::shared_ptr<UserAccount> profile)
    : profile_(std::move(profile)) {
    updateRootEntryPath();
}

void OVBackupSettings::setIncludesProfileDirectoryNameInEntryPath(bool includes) {
    includesProfileDirectoryNameInEntryPath_ = includes;
    updateRootEntryPath();
}

void OVBackupSettings::updateRootEntryPath() {
    // A null profile gives "/" even with the flag set; a key changed later isn't picked up until
    // the next recompute.
    rootEntryPath_ =
        includesProfileDirectoryNameInEntryPath_ && profile_ ? "/." + profile_->primaryKey() : "/";
}

std::string OVBackupSettings::appropriateEntryPath(const std::string& relativePath) const {
    std::string root = rootEntryPath_;
    std::string relative = relativePath;
    // With key "k1", "//a.plist" becomes "/.k1/a.plist"; an empty path gives "/.k1/".
    while (!relative.empty() && relative.front() == '/') {
        relative.erase(relative.begin());
    }
    if (root.empty() || root.back() != '/') {
        root += '/';
    }
    return root + relative;
}

}  // namespace orv
