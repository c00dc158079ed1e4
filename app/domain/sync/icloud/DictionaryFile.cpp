/*
 * Keeps a string-keyed dictionary in memory and writes it whole to one keyed-archive file after
 * changes. Reads run synchronously on a concurrent isolation queue, while changes run there as
 * barriers, so a read sees the changes submitted before it. A change raises an atomic flag and
 * schedules work on a serial save queue, which lowers the flag, copies the dictionary through the
 * isolation queue and writes it. The save queue may wait for the isolation queue but not the
 * reverse, or the two would deadlock.
 */
#include "app/domain/sync/icloud/DictionaryFile.h"

#include <utility>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/domain/sync/icloud/ContainerFileSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {

std::shared_ptr<DictionaryFile> DictionaryFile::initWithPath(
    const std::string& path, std::shared_ptr<BackgroundTaskManager> tasks) {
    if (path.empty() || OVFilesUtils::isDirectoryExistsAtPath(path)) {
        return nullptr;
    }
    auto file = std::make_shared<DictionaryFile>(
        Token{}, path, tasks ? std::move(tasks) : BackgroundTaskManager::shared());
    // Loading touches the dictionary without the isolation queue, which holds only because no
    // other code has the pointer yet.
    file->load();
    return file;
}

DictionaryFile::DictionaryFile(Token, std::string path,
                               std::shared_ptr<BackgroundTaskManager> tasks)
    : path_(std::move(path)),
      tasks_(std::move(tasks)),
      isolationQueue_(fnd::DispatchQueue::makeConcurrent(
          container_file::queueLabel("DictionaryFile", "isolation", this))),
      saveQueue_(fnd::DispatchQueue::makeSerial(
          container_file::queueLabel("DictionaryFile", "save", this))) {}

// A missing file is a normal empty start and logs nothing. A read error, a failed unarchive or a
// root of another type leaves the dictionary empty and reaches the logging below.
void DictionaryFile::load() {
    if (!OVFilesUtils::isFileExistsAtPath(path_)) {
        return;
    }
    std::string failure;
    fnd::Result<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsOfFile(path_);
    if (bytes) {
        fnd::Result<fnd::ArchiveValue> root = fnd::KeyedUnarchiver::unarchiveObjectWithData(*bytes);
        if (root && root->isDictionary()) {
            dictionary_ = root->entries();
            return;
        }
        failure = root ? "the root is not a dictionary" : root.error().localizedDescription();
    } else {
        failure = bytes.error().localizedDescription();
    }
    OV_LOG_ERROR("DictionaryFile: Init with path '" + path_ +
                 "'. Unarchive object data error: " + failure);
    // The next save writes to this same path, so the unreadable bytes must be moved first to
    // survive it.
    auto aside = container_file::moveUnreadableAside(path_);
    if (aside) {
        OV_LOG_ERROR("DictionaryFile: Moved the unreadable file aside to '" + aside->string() +
                     "'");
    } else {
        OV_LOG_ERROR("DictionaryFile: Could not move the unreadable file aside: " +
                     aside.error().localizedDescription());
    }
}

// Must not be called from inside a change barrier: a synchronous wait on the queue the caller
// already occupies would not end.
uint64_t DictionaryFile::count() {
    uint64_t count = 0;
    isolationQueue_->sync([&] { count = dictionary_.size(); });
    return count;
}

fnd::ArchiveValue DictionaryFile::objectForKey(const std::string& key) {
    fnd::ArchiveValue value;
    isolationQueue_->sync([&] {
        if (auto found = dictionary_.find(key); found != dictionary_.end()) {
            value = found->second;
        }
    });
    return value;
}

fnd::Result<fnd::Data> DictionaryFile::dataRepresentation() {
    fnd::ArchiveValue::Dictionary copy;
    // Only the copy is made on the queue; archiving happens afterwards, so a large dictionary does
    // not hold up changes while it is encoded.
    isolationQueue_->sync([&] { copy = dictionary_; });
    return fnd::KeyedArchiver::archivedDataWithRootObject(
        fnd::ArchiveValue::dictionary(std::move(copy)));
}

bool DictionaryFile::isFileExists() {
    bool exists = false;
    // Waits for earlier changes but not for their saves, so it can still be false right after a
    // first setObject.
    isolationQueue_->sync([&] { exists = OVFilesUtils::isFileExistsAtPath(path_); });
    return exists;
}

void DictionaryFile::setObject(fnd::ArchiveValue value, const std::string& key) {
    // The block holds a strong reference, so the object outlives its last outside owner until the
    // change is applied.
    auto self = std::static_pointer_cast<DictionaryFile>(shared_from_this());
    isolationQueue_->asyncBarrier([self, value = std::move(value), key] {
        self->dictionary_.insert_or_assign(key, value);
        self->setNeedSave();
    });
}

void DictionaryFile::removeObjectForKey(const std::string& key) {
    auto self = std::static_pointer_cast<DictionaryFile>(shared_from_this());
    isolationQueue_->asyncBarrier([self, key] {
        self->dictionary_.erase(key);
        self->setNeedSave();
    });
}

void DictionaryFile::removeAllObjects() {
    auto self = std::static_pointer_cast<DictionaryFile>(shared_from_this());
    isolationQueue_->asyncBarrier([self] {
        self->dictionary_.clear();
        self->setNeedSave();
    });
}

void DictionaryFile::addEntriesFromDictionary(fnd::ArchiveValue::Dictionary entries) {
    auto self = std::static_pointer_cast<DictionaryFile>(shared_from_this());
    // One barrier covers the batch: readers see none or all of the entries, and a single save
    // request follows.
    isolationQueue_->asyncBarrier([self, entries = std::move(entries)] {
        for (const auto& [key, value] : entries) {
            self->dictionary_.insert_or_assign(key, value);
        }
        self->setNeedSave();
    });
}

void DictionaryFile::setNeedSave() {
    // With three quick changes, the first turns the flag from false to true and schedules a save;
    // the other two find it true and return.
    if (needsSave_.exchange(true)) {
        // The pending save has not taken its snapshot: this change rides along with it.
        return;
    }
    save();
}

void DictionaryFile::save() {
    auto self = std::static_pointer_cast<DictionaryFile>(shared_from_this());
    // The background task begins when the save is scheduled, so it also covers the time spent
    // waiting in the save queue.
    std::function<void()> end =
        container_file::beginSaveTask(tasks_, "DictionaryFile save " + path_);
    saveQueue_->async([self, end = std::move(end)] {
        self->saveStep();
        // Called here rather than in saveStep, whose early returns would otherwise leave the task
        // open.
        end();
    });
}

void DictionaryFile::saveStep() {
    // A change landing between this line and the snapshot is written now and again by the save it
    // schedules: a repeated write, but no lost change.
    if (!needsSave_.exchange(false)) {
        return;
    }
    // The flag is cleared before the snapshot: a change after this point schedules its own save.
    fnd::Result<fnd::Data> bytes = dataRepresentation();
    if (!bytes) {
        OV_LOG_ERROR("DictionaryFile: " + bytes.error().localizedDescription());
        return;
    }
    if (fnd::Status folder = container_file::createFolderOf(path_); !folder) {
        OV_LOG_ERROR("DictionaryFile: " + folder.error().localizedDescription());
        return;
    }
    fnd::Status written =
        fnd::FileManager::defaultManager().createFile(path_, *bytes, fnd::kFileProtectionNone);
    if (!written) {
        OV_LOG_ERROR("DictionaryFile: " + written.error().localizedDescription());
    }
}

}  // namespace orv
