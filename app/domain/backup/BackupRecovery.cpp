/*
 * Cleans the documents folder in two passes over one list of names, read before anything is
 * changed. The first pass deletes what unfinished work left under marked names. The second takes
 * the folders that were set aside and renames them back or deletes them, depending on whether the
 * profile's own folder exists. The documents folder is synced once after both passes, and the
 * backups' temporary work folder is removed last.
 */
#include "app/domain/backup/BackupRecovery.h"

#include <string>
#include <system_error>
#include <vector>

#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/Sandbox.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void BackupRecovery::recoverInterruptedWork() {
    recoverInterruptedWorkInFolder(fnd::Sandbox::documents(), fnd::Sandbox::temporary());
}

void BackupRecovery::recoverInterruptedWorkInFolder(const fs::path& documents,
                                                    const fs::path& temporary) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(documents, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    bool changed = false;
    // Staging folders and old folders whose deletion was cut off first: an aside may only go
    // back once nothing else claims the name.
    for (const std::string& name : names) {
        const std::string importPrefix = Backuper::kImportPrefix;
        // The prefix test has to come first: substr throws for a name shorter than the prefix, and
        // && keeps such names from reaching it.
        const bool importCopy = name.rfind(importPrefix, 0) == 0 &&
                                Backuper::isUUID(name.substr(importPrefix.size()));
        if (name.find(OVProfileBackuper::kStagingMarker) != std::string::npos ||
            name.find(OVProfileBackuper::kOldMarker) != std::string::npos || importCopy ||
            (name.size() > 1 && name.front() == '.' &&
             endsWith(name, std::string(".back") + OVProfileBackuper::kPartialSuffix))) {
            OV_LOG_WARN("Backuper: Removing unfinished work '" + name + "'");
            BackupFileOperations::removeItemIfExists(documents / name);
            changed = true;
        }
    }
    for (const std::string& name : names) {
        if (!endsWith(name, OVProfileBackuper::kAsideSuffix)) {
            continue;
        }
        const std::string original =
            name.substr(0, name.size() - std::string(OVProfileBackuper::kAsideSuffix).size());
        // A name that is nothing but the suffix would make the target the documents folder itself.
        if (original.empty()) {
            continue;
        }
        const fs::path aside = documents / name;
        const fs::path target = documents / original;
        // symlink_status looks at the entry itself, so a dangling link still counts as holding the
        // name.
        if (!fs::exists(fs::symlink_status(target, ec))) {
            OV_LOG_WARN("Backuper: Putting back the profile folder '" + original +
                        "' of an interrupted restore");
            BackupFileOperations::renameItem(aside, target, true);
        } else {
            OV_LOG_WARN("Backuper: Removing the old profile folder '" + original +
                        "' of a finished restore");
            BackupFileOperations::removeItemIfExists(aside);
        }
        changed = true;
    }
    // One sync covers the renames and deletions of both passes; a start that found nothing to do
    // skips it.
    if (changed) {
        BackupFileOperations::syncDirectory(documents);
    }
    BackupFileOperations::removeItemIfExists(temporary / "Backuper");
}

}  // namespace orv
