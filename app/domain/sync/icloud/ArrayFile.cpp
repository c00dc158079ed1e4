/*
 * Keeps an ordered list of archive values in memory and on disk, as a whole archive plus a log of
 * the changes made since. Changes pass through an inbox into a barrier on the isolation queue,
 * where they update the elements and their hash index and are noted as pending. The save queue
 * then takes the pending changes and either appends them to the log or writes a new archive with
 * an empty log. Opening goes the other way: it reads the archive, then replays the log, which
 * counts only if its header names that archive's digest. Element ids tie both halves together, so
 * log and memory must number alike.
 */
#include "app/domain/sync/icloud/ArrayFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/SyncDataChecker.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/domain/sync/icloud/ContainerFileSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace orv {

namespace array_file_detail {

// The log's first line names its format, the second the digest of the archive it continues.
constexpr std::string_view kLogMagic = "ArrayFileLog1\n";
// Each record: payload length and CRC-32 of the payload (32 bits each, little-endian), payload.
constexpr size_t kRecordHeaderBytes = 8;
// A record longer than this is damage, not a change.
constexpr uint32_t kLargestRecord = 1u << 30;

std::string digestOf(const fnd::Data& bytes) {
    return HashFunctions::sha1(
        std::string_view(reinterpret_cast<const char*>(bytes.bytes()), bytes.length()));
}

std::string logHeader(const std::string& digest) {
    return std::string(kLogMagic) + digest + "\n";
}

// Writes the lowest byte first whatever the machine's byte order, so 0x0102 becomes 02 01 00 00
// and readUInt gets it back with width 4.
void putUInt32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

void putUInt64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// The width may be at most 8, and the caller must know that many bytes are there. The cast comes
// before the shift because an int cannot be shifted by 32 bits or more.
uint64_t readUInt(const uint8_t* bytes, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// zlib takes a 32-bit length. The log reader checks a record's length against kLargestRecord
// before it calls this, so the cast cuts nothing off there.
uint32_t crcOf(const uint8_t* bytes, size_t length) {
    return static_cast<uint32_t>(::crc32(0L, bytes, static_cast<uInt>(length)));
}

// A single write may take fewer bytes than asked, so the loop goes on from where it stopped and
// retries after a signal. On failure part of the bytes may already be in the file, which
// appendRecords then truncates.
bool writeAllTo(int descriptor, const std::string& bytes, int& error) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace array_file_detail

// Gives null for an empty path or a directory. An unreadable file still gives an object: it starts
// empty after the file has been moved aside.
std::shared_ptr<ArrayFile> ArrayFile::initWithPath(const std::string& path,
                                                   std::shared_ptr<BackgroundTaskManager> tasks) {
    if (path.empty() || OVFilesUtils::isDirectoryExistsAtPath(path)) {
        return nullptr;
    }
    auto file = std::make_shared<ArrayFile>(
        Token{}, path, tasks ? std::move(tasks) : BackgroundTaskManager::shared());
    // Loading touches the elements without the isolation queue, which works because nobody else
    // has the object yet.
    file->load();
    return file;
}

ArrayFile::ArrayFile(Token, std::string path, std::shared_ptr<BackgroundTaskManager> tasks)
    : path_(std::move(path)),
      tasks_(std::move(tasks)),
      isolationQueue_(fnd::DispatchQueue::makeConcurrent(
          container_file::queueLabel("ArrayFile", "isolation", this))),
      saveQueue_(
          fnd::DispatchQueue::makeSerial(container_file::queueLabel("ArrayFile", "save", this))) {}

// Queued changes and saves hold a shared pointer to the object, so this cannot close the
// descriptor under a running append.
ArrayFile::~ArrayFile() {
    if (logDescriptor_ >= 0) {
        ::close(logDescriptor_);
    }
}

std::string ArrayFile::changeLogPath() const {
    return path_ + ".log";
}

// Opening

void ArrayFile::load() {
    // The archive has to come first: the log's header is compared with the archive's digest, and
    // its records refer to the ids the archive's elements were given.
    if (!readArchive()) {
        // The log continues an archive that is gone: keep it for recovery by hand as well.
        if (OVFilesUtils::isFileExistsAtPath(changeLogPath())) {
            auto aside = container_file::moveUnreadableAside(changeLogPath());
            if (aside) {
                OV_LOG_ERROR("ArrayFile: Moved the change log of an unreadable file aside to '" +
                             aside->string() + "'");
            }
        }
        mustWriteWhole_ = true;
        return;
    }
    readChangeLog();
}

// A missing file is a valid empty array and gives true, with the digest of empty data. False means
// that a file was there but could not be read as an array.
bool ArrayFile::readArchive() {
    auto& files = fnd::FileManager::defaultManager();
    if (!OVFilesUtils::isFileExistsAtPath(path_)) {
        archiveDigest_ = array_file_detail::digestOf(fnd::Data());
        return true;
    }
    std::string failure;
    fnd::Result<fnd::Data> bytes = files.contentsOfFile(path_);
    if (bytes) {
        fnd::Result<fnd::ArchiveValue> root = fnd::KeyedUnarchiver::unarchiveObjectWithData(*bytes);
        if (root && root->isArray()) {
            for (auto& element : root->elements()) {
                // Ids follow the order in the archive, just as writeWhole numbers the elements it
                // writes; otherwise the ids in the log would point at other elements.
                insertElement(nextId_++, std::move(element));
            }
            archiveBytes_ = bytes->length();
            archiveCount_ = elements_.size();
            archiveDigest_ = array_file_detail::digestOf(*bytes);
            return true;
        }
        failure = root ? "the root is not an array" : root.error().localizedDescription();
    } else {
        failure = bytes.error().localizedDescription();
    }
    OV_LOG_ERROR("ArrayFile: Init with path '" + path_ +
                 "'. Unarchive object data error: " + failure);
    // The next save writes a new archive to this path, so the unreadable one has to leave it first
    // to be kept.
    auto aside = container_file::moveUnreadableAside(path_);
    if (aside) {
        OV_LOG_ERROR("ArrayFile: Moved the unreadable file aside to '" + aside->string() + "'");
    } else {
        OV_LOG_ERROR("ArrayFile: Could not move the unreadable file aside: " +
                     aside.error().localizedDescription());
    }
    archiveDigest_ = array_file_detail::digestOf(fnd::Data());
    return false;
}

void ArrayFile::readChangeLog() {
    const std::string logPath = changeLogPath();
    if (!OVFilesUtils::isFileExistsAtPath(logPath)) {
        // An archive without a log (or none at all) gets a fresh log with the first save.
        mustWriteWhole_ = true;
        return;
    }
    fnd::Result<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsOfFile(logPath);
    // The full header holds the digest of the archive just read. The magic is compared on its own
    // first, so that a foreign file is treated as damage while a log of another archive is merely
    // passed over.
    const std::string header = array_file_detail::logHeader(archiveDigest_);
    std::string damage;
    if (!bytes) {
        damage = bytes.error().localizedDescription();
    } else if (bytes->length() < array_file_detail::kLogMagic.size() ||
               std::memcmp(bytes->bytes(), array_file_detail::kLogMagic.data(),
                           array_file_detail::kLogMagic.size()) != 0) {
        damage = "not a change log";
    } else if (bytes->length() < header.size() ||
               std::memcmp(bytes->bytes(), header.data(), header.size()) != 0) {
        // The log of an earlier archive: a crash came between writing the new archive and its
        // log, and the archive already holds every change of this log.
        mustWriteWhole_ = true;
        return;
    }
    size_t offset = header.size();
    // A tail shorter than a record header ends the loop with the offset before the end of the
    // file, which counts as a torn end below.
    while (damage.empty() && offset + array_file_detail::kRecordHeaderBytes <= bytes->length()) {
        const uint8_t* record = bytes->bytes() + offset;
        const uint64_t length = array_file_detail::readUInt(record, 4);
        const uint32_t crc = static_cast<uint32_t>(array_file_detail::readUInt(record + 4, 4));
        // The order of the tests matters: the checksum reads the whole payload, so the length must
        // first be known to lie inside the file.
        if (length == 0 || length > array_file_detail::kLargestRecord ||
            offset + array_file_detail::kRecordHeaderBytes + length > bytes->length() ||
            array_file_detail::crcOf(record + array_file_detail::kRecordHeaderBytes, length) !=
                crc) {
            // A record torn by a crash: its save never finished, so nothing was promised.
            break;
        }
        const uint8_t* payload = record + array_file_detail::kRecordHeaderBytes;
        Change change;
        change.kind = static_cast<ChangeKind>(payload[0]);
        bool fits = true;
        switch (change.kind) {
            case ChangeKind::Add:
            case ChangeKind::Replace: {
                // One byte of kind and eight of id come before the archived value, so nothing
                // shorter than 9 bytes can be read as an addition or replacement.
                if (length < 9) {
                    fits = false;
                    break;
                }
                change.id = array_file_detail::readUInt(payload + 1, 8);
                auto value = fnd::KeyedUnarchiver::unarchiveObjectWithData(
                    fnd::Data(payload + 9, length - 9));
                fits = value.ok();
                if (fits) {
                    change.value = std::move(*value);
                }
                break;
            }
            case ChangeKind::Remove:
                // A removal is the kind byte followed by eight bytes for each id: two ids make 17
                // bytes, and (17 - 1) % 8 is 0, while 18 bytes would be refused.
                fits = (length - 1) % 8 == 0;
                for (uint64_t at = 1; fits && at < length; at += 8) {
                    change.ids.push_back(array_file_detail::readUInt(payload + at, 8));
                }
                break;
            case ChangeKind::RemoveAll:
                break;
            default:
                fits = false;
        }
        // The checksum was right here, so the record is complete but contradicts the array. That
        // is damage, unlike a torn record, and the log is moved aside.
        if (!fits || !replay(change)) {
            damage = "a change that does not fit the array at byte " + std::to_string(offset);
            break;
        }
        // Keeps the same totals that saveStep keeps for appended additions, so the size estimate
        // in shouldWriteWhole goes on after a restart.
        if (change.kind == ChangeKind::Add) {
            appendedElementBytes_ += length - 9;
            ++appendedElementCount_;
        }
        offset += array_file_detail::kRecordHeaderBytes + length;
    }
    if (damage.empty()) {
        // The offset now stands behind the last good record. If that is also the end of the file,
        // later saves append from there.
        logBytes_ = offset;
        // A torn end is cut off by starting the files over with the first save.
        mustWriteWhole_ = offset != bytes->length();
        return;
    }
    OV_LOG_ERROR("ArrayFile: Init with path '" + path_ + "'. Change log error: " + damage);
    auto aside = container_file::moveUnreadableAside(logPath);
    if (aside) {
        OV_LOG_ERROR("ArrayFile: Moved the unreadable change log aside to '" + aside->string() +
                     "'");
    }
    // Changes replayed before the damaged record stay in memory, and the whole write puts them
    // into the next archive.
    mustWriteWhole_ = true;
}

// Repeats a logged change on the elements alone, without noting it as pending. False means the
// record cannot belong to this array.
bool ArrayFile::replay(const Change& change) {
    switch (change.kind) {
        case ChangeKind::Add:
            // Additions were numbered without gaps when they were logged, so any other id shows
            // that a record is missing or that the log belongs to different contents.
            if (change.id != nextId_) {
                return false;
            }
            insertElement(nextId_++, change.value);
            return true;
        case ChangeKind::Replace: {
            if (elements_.count(change.id) == 0) {
                return false;
            }
            // The old value must be erased first: insertElement only adds to the index and would
            // leave the old hash pointing at this id.
            eraseElement(change.id);
            insertElement(change.id, change.value);
            return true;
        }
        case ChangeKind::Remove:
            // Ids that are no longer held are passed over by eraseElement, so a removal always
            // replays.
            for (uint64_t id : change.ids) {
                eraseElement(id);
            }
            return true;
        case ChangeKind::RemoveAll:
            eraseAll();
            return true;
    }
    return false;
}

// The elements and their index (isolation queue)

void ArrayFile::insertElement(uint64_t id, fnd::ArchiveValue value) {
    // The hash is taken before the value is moved from in the next step.
    index_.emplace(container_file::archiveValueHash(value), id);
    elements_.insert_or_assign(id, std::move(value));
}

// The hash only narrows the candidates, since different values can share one, and the full
// comparison decides. Sorting puts the ids in list order, so the front is the earliest equal
// element.
std::vector<uint64_t> ArrayFile::idsEqualTo(const fnd::ArchiveValue& element) const {
    std::vector<uint64_t> ids;
    auto [first, last] = index_.equal_range(container_file::archiveValueHash(element));
    for (auto it = first; it != last; ++it) {
        auto found = elements_.find(it->second);
        if (found != elements_.end() &&
            container_file::archiveValuesEqual(found->second, element)) {
            ids.push_back(it->second);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void ArrayFile::eraseElement(uint64_t id) {
    auto found = elements_.find(id);
    if (found == elements_.end()) {
        return;
    }
    // Equal elements share a hash, so just the entry with this id may go. The hash comes from the
    // stored value, which is why the element itself is erased last.
    auto [first, last] = index_.equal_range(container_file::archiveValueHash(found->second));
    for (auto it = first; it != last; ++it) {
        if (it->second == id) {
            index_.erase(it);
            break;
        }
    }
    elements_.erase(found);
}

// The next id is left as it is: additions logged after a RemoveAll carry on the numbering, and
// replay expects the same.
void ArrayFile::eraseAll() {
    elements_.clear();
    index_.clear();
}

// The map is ordered by id, so the list comes out in the order of insertion and a limit cuts off
// the newest elements.
std::vector<fnd::ArchiveValue> ArrayFile::elementsLocked(size_t limit) const {
    std::vector<fnd::ArchiveValue> list;
    list.reserve(std::min(limit, elements_.size()));
    for (const auto& [id, value] : elements_) {
        if (list.size() == limit) {
            break;
        }
        list.push_back(value);
    }
    return list;
}

// A change is first pending, then in flight, and after a failure it lives in memory alone. All
// three must be asked to know that the files hold everything.
bool ArrayFile::hasUnsavedChanges() const {
    return !pendingChanges_.empty() || savesInFlight_.load() > 0 || lastSaveFailed_.load();
}

// Reads

uint64_t ArrayFile::count() {
    uint64_t count = 0;
    // Changes are made in barriers on this queue, so the read waits for those submitted before it
    // and never meets one half done.
    isolationQueue_->sync([&] { count = elements_.size(); });
    return count;
}

std::vector<fnd::ArchiveValue> ArrayFile::allObjects() {
    std::vector<fnd::ArchiveValue> list;
    isolationQueue_->sync([&] { list = elementsLocked(elements_.size()); });
    return list;
}

std::vector<fnd::ArchiveValue> ArrayFile::selectObjects() {
    std::vector<fnd::ArchiveValue> list;
    isolationQueue_->sync([&] {
        // Up to kSelectWholeLimit elements come back whole; a longer list gives just its first
        // kSelectBatchSize elements, so the caller cannot take the result for everything.
        list = elementsLocked(elements_.size() <= kSelectWholeLimit ? elements_.size()
                                                                    : kSelectBatchSize);
    });
    return list;
}

fnd::Result<fnd::Data> ArrayFile::dataRepresentation() {
    // Archiving works on a copy outside the queue, so a long list does not hold up changes
    // meanwhile.
    std::vector<fnd::ArchiveValue> list = allObjects();
    return fnd::KeyedArchiver::archivedDataWithRootObject(
        fnd::ArchiveValue::array(std::move(list)));
}

bool ArrayFile::isFileExists() {
    bool exists = false;
    isolationQueue_->sync([&] { exists = OVFilesUtils::isFileExistsAtPath(path_); });
    return exists;
}

// Changes

void ArrayFile::submitChange(std::function<void()> change) {
    {
        // The lock covers both the push and the flag. Otherwise runInbox could find the inbox
        // empty and clear the flag between the two, and the new change would have no barrier to
        // run it.
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(change));
        if (inboxScheduled_) {
            return;
        }
        inboxScheduled_ = true;
    }
    auto self = std::static_pointer_cast<ArrayFile>(shared_from_this());
    isolationQueue_->asyncBarrier([self] { self->runInbox(); });
}

void ArrayFile::runInbox() {
    // Runs until the inbox is empty: a change that came in while the barrier ran was submitted
    // before any read queued behind the barrier, and the read must see it.
    std::vector<std::function<void()>> changes;
    while (true) {
        {
            std::lock_guard lock(inboxMutex_);
            if (inbox_.empty()) {
                inboxScheduled_ = false;
                return;
            }
            // Swapping lets the changes run without the mutex, so callers can go on submitting
            // meanwhile.
            changes.swap(inbox_);
        }
        for (auto& change : changes) {
            change();
        }
        // The next swap hands this vector to the inbox, so it must be empty or the same changes
        // would run again.
        changes.clear();
    }
}

void ArrayFile::addObject(fnd::ArchiveValue element) {
    auto self = std::static_pointer_cast<ArrayFile>(shared_from_this());
    submitChange([self, element = std::move(element)]() mutable {
        // The id is taken inside the barrier, so ids rise in the same order in which the changes
        // reach the log.
        const uint64_t id = self->nextId_++;
        self->insertElement(id, element);
        self->pendingChanges_.push_back({ChangeKind::Add, id, std::move(element), {}});
        self->setNeedSaveWithCompletionHandler(nullptr);
    });
}

void ArrayFile::removeObject(fnd::ArchiveValue element) {
    removeObjectsInArray({std::move(element)});
}

// Removes all equal elements: taking a from [a, b, a] erases the first and third. A value listed
// twice finds nothing the second time, so no id is logged twice.
void ArrayFile::removeObjectsInArray(std::vector<fnd::ArchiveValue> elements) {
    auto self = std::static_pointer_cast<ArrayFile>(shared_from_this());
    submitChange([self, elements = std::move(elements)] {
        Change change{ChangeKind::Remove, 0, {}, {}};
        for (const auto& element : elements) {
            for (uint64_t id : self->idsEqualTo(element)) {
                self->eraseElement(id);
                change.ids.push_back(id);
            }
        }
        if (!change.ids.empty()) {
            self->pendingChanges_.push_back(std::move(change));
        }
        // A save is asked for even when nothing matched. It then writes nothing, unless other
        // changes are pending or a whole write is due.
        self->setNeedSaveWithCompletionHandler(nullptr);
    });
}

void ArrayFile::removeAllObjects() {
    auto self = std::static_pointer_cast<ArrayFile>(shared_from_this());
    submitChange([self] {
        self->eraseAll();
        self->pendingChanges_.push_back({ChangeKind::RemoveAll, 0, {}, {}});
        self->setNeedSaveWithCompletionHandler(nullptr);
    });
}

// An equal element keeps its id, and so its place in the list, while its value is replaced; if
// several are equal, the first is taken.
void ArrayFile::addObjectNotContains(fnd::ArchiveValue element, SaveCompletionHandler handler) {
    auto self = std::static_pointer_cast<ArrayFile>(shared_from_this());
    submitChange(
        [self, element = std::move(element), handler = std::move(handler)]() mutable {
            const std::vector<uint64_t> equal = self->idsEqualTo(element);
            if (equal.empty()) {
                const uint64_t id = self->nextId_++;
                self->insertElement(id, element);
                self->pendingChanges_.push_back({ChangeKind::Add, id, std::move(element), {}});
                self->setNeedSaveWithCompletionHandler(std::move(handler));
                return;
            }
            // An equal element is held already: the replacement waits for the next save.
            const uint64_t id = equal.front();
            self->eraseElement(id);
            self->insertElement(id, element);
            // This must be asked before the replacement is noted as pending, or the answer would
            // always be true.
            const bool unsaved = self->hasUnsavedChanges();
            self->pendingChanges_.push_back({ChangeKind::Replace, id, std::move(element), {}});
            if (!handler) {
                return;
            }
            if (unsaved) {
                // The equal element may not be on disk yet: the handler waits for the save that
                // carries it.
                self->setNeedSaveWithCompletionHandler(std::move(handler));
            } else {
                // The files already hold an equal element, so the handler need not wait. It runs
                // inside the barrier here, so it must not wait for this queue itself.
                handler();
            }
        });
}

// Called from within a barrier, which is what guards the pending handlers. The handler is queued
// before the flag is tested, so a save already scheduled takes it along.
void ArrayFile::setNeedSaveWithCompletionHandler(SaveCompletionHandler handler) {
    if (handler) {
        pendingHandlers_.push_back(std::move(handler));
    }
    if (needsSave_.exchange(true)) {
        // The pending save has not taken its snapshot: this change rides along with it.
        return;
    }
    saveWithCompletionHandler();
}

void ArrayFile::saveWithCompletionHandler() {
    auto self = std::static_pointer_cast<ArrayFile>(shared_from_this());
    // The background task begins before the step is queued, so it also covers the time spent
    // waiting behind other saves.
    std::function<void()> end = container_file::beginSaveTask(tasks_, "ArrayFile save " + path_);
    saveQueue_->async([self, end = std::move(end)] {
        self->saveStep();
        end();
    });
}

// Saving (save queue)

void ArrayFile::saveStep() {
    if (!needsSave_.exchange(false)) {
        return;
    }
    SaveBatch batch;
    // The flag is cleared before the snapshot: a change after this point schedules its own save.
    isolationQueue_->syncBarrier([&] {
        // The snapshot takes the changes and handlers together, so a handler runs with the save
        // that carries its change. A moved-from vector has no promised contents, hence the clear.
        batch.changes = std::move(pendingChanges_);
        pendingChanges_.clear();
        batch.handlers = std::move(pendingHandlers_);
        pendingHandlers_.clear();
        batch.liveCount = elements_.size();
        // Raised in the same barrier that empties the pending changes, so hasUnsavedChanges sees
        // no gap between the two.
        ++savesInFlight_;
    });

    std::string failure;
    bool saved = true;
    // A due whole write happens even without changes. Otherwise an empty batch writes nothing and
    // its handlers still run.
    if (mustWriteWhole_) {
        saved = writeWhole(batch, failure);
    } else if (!batch.changes.empty()) {
        std::string records;
        uint64_t elementBytes = 0;
        uint64_t elementCount = 0;
        // The records are encoded first because the choice between appending and folding needs
        // their size. If the whole array is written, they are dropped, since the snapshot already
        // contains their effect.
        saved = encodeChanges(batch.changes, records, elementBytes, elementCount, failure);
        if (saved && shouldWriteWhole(records.size(), batch.liveCount)) {
            saved = writeWhole(batch, failure);
        } else if (saved) {
            const bool lazyRemovals = lazyRemovals_.load();
            const bool lazyAdds = lazyAdds_.load();
            // A waiting handler needs the change on disk, so it rules out a lazy save. With lazy
            // removals but not lazy adds, two removals go unflushed while a removal and an
            // addition are flushed; a RemoveAll is flushed in any case.
            const bool onlyLazy =
                batch.handlers.empty() &&
                std::all_of(batch.changes.begin(), batch.changes.end(),
                            [&](const Change& change) {
                                return change.kind == ChangeKind::Remove
                                           ? lazyRemovals
                                           : lazyAdds && (change.kind == ChangeKind::Add ||
                                                          change.kind == ChangeKind::Replace);
                            });
            // Limits how many saves in a row can stay unflushed. With a limit of 4, three lazy
            // appends skip the flush and the fourth does it, which covers the earlier ones too.
            // Lazy additions count as well as removals.
            const bool flush = !onlyLazy || unflushedRemovalSaves_ + 1 >= kUnflushedRemovalSaves;
            saved = appendRecords(records, flush, failure);
            if (saved) {
                unflushedRemovalSaves_ = flush ? 0 : unflushedRemovalSaves_ + 1;
            }
            if (saved) {
                appendedElementBytes_ += elementBytes;
                appendedElementCount_ += elementCount;
            }
        }
    }

    if (saved) {
        lastSaveFailed_.store(false);
        // A queued journal entry's handler forgets its pending mark: the marks of a whole save
        // leave the stored list in one write, not one write (and one reading of the list) each.
        SyncDataChecker::DeferredForgetting forgetting;
        // Handlers run on the save queue after the write succeeded, including those writeWhole
        // gathered. After a failure they are not called.
        for (auto& handler : batch.handlers) {
            handler();
        }
    } else {
        // The files lack changes the array holds: the next save writes the whole array.
        mustWriteWhole_ = true;
        lastSaveFailed_.store(true);
        OV_LOG_ERROR("ArrayFile: " + failure);
    }
    // Lowered last, after the outcome is stored, so a failed save does not look finished for a
    // moment.
    --savesInFlight_;
}

// With an archive of 1000 bytes and 10 elements, of which 5 are left, the average is 100 and the
// live size 500. A log that would reach 550 bytes is folded; one that would reach exactly 500 is
// still appended to.
bool ArrayFile::shouldWriteWhole(size_t appendedBytes, size_t liveCount) const {
    const uint64_t logAfter = logBytes_ + appendedBytes;
    // What a whole write would cost: the array's size, estimated from the average element.
    const uint64_t elementCount = archiveCount_ + appendedElementCount_;
    // Without any counted element the average is 0 and so is the live size, so the first addition
    // to an empty archive leads to a whole write.
    const uint64_t averageElement =
        elementCount == 0 ? 0 : (archiveBytes_ + appendedElementBytes_) / elementCount;
    const uint64_t liveBytes = averageElement * liveCount;
    // Folding costs about what the log already cost to write, so writes stay linear overall.
    return logAfter > std::min<uint64_t>(archiveBytes_, liveBytes);
}

// An addition archived in 20 bytes has a payload of 1 + 8 + 20 = 29 bytes and a record of 37. The
// records are built in memory, so a value that cannot be archived fails the save before the log is
// touched.
bool ArrayFile::encodeChanges(const std::vector<Change>& changes, std::string& records,
                              uint64_t& elementBytes, uint64_t& elementCount,
                              std::string& failure) {
    for (const auto& change : changes) {
        std::string payload(1, static_cast<char>(change.kind));
        switch (change.kind) {
            case ChangeKind::Add:
            case ChangeKind::Replace: {
                array_file_detail::putUInt64(payload, change.id);
                auto bytes = fnd::KeyedArchiver::archivedDataWithRootObject(change.value);
                if (!bytes) {
                    failure = bytes.error().localizedDescription();
                    return false;
                }
                payload.append(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
                // Replacements are left out of the totals because they do not add an element;
                // readChangeLog counts the same way.
                if (change.kind == ChangeKind::Add) {
                    elementBytes += bytes->length();
                    ++elementCount;
                }
                break;
            }
            case ChangeKind::Remove:
                for (uint64_t id : change.ids) {
                    array_file_detail::putUInt64(payload, id);
                }
                break;
            case ChangeKind::RemoveAll:
                break;
        }
        array_file_detail::putUInt32(records, static_cast<uint32_t>(payload.size()));
        array_file_detail::putUInt32(
            records, array_file_detail::crcOf(reinterpret_cast<const uint8_t*>(payload.data()),
                                              payload.size()));
        records += payload;
    }
    return true;
}

bool ArrayFile::appendRecords(const std::string& records, bool flush, std::string& failure) {
    if (logDescriptor_ < 0) {
        // The file is not created here: writeWhole makes the log with its header, and a log begun
        // by an append would have none.
        logDescriptor_ = ::open(changeLogPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    // Whichever step fails sets the error; writeAllTo does so itself, which is why its branch is
    // empty.
    int error = 0;
    if (logDescriptor_ < 0) {
        error = errno;
    } else if (!array_file_detail::writeAllTo(logDescriptor_, records, error)) {
    } else if (flush && ::fdatasync(logDescriptor_) != 0) {
        error = errno;
    } else {
        // Counted only once the append has fully succeeded, so after a failure this is still the
        // length to truncate back to.
        logBytes_ += records.size();
        return true;
    }
    failure = "Could not append to '" + changeLogPath() + "': " + std::strerror(error);
    if (logDescriptor_ >= 0) {
        // A part-written record would stop the reading there; the next save starts over anyway.
        [[maybe_unused]] int truncated = ::ftruncate(logDescriptor_, static_cast<off_t>(logBytes_));
        ::close(logDescriptor_);
        logDescriptor_ = -1;
    }
    return false;
}

bool ArrayFile::writeWhole(SaveBatch& batch, std::string& failure) {
    // Everything changed since the first take goes into this write too, and the ids start over
    // with the new archive.
    isolationQueue_->syncBarrier([&] {
        // These changes are already in the elements and carry the old ids. Left pending, they
        // would be logged against the new numbering and applied a second time.
        for (auto& change : pendingChanges_) {
            batch.changes.push_back(std::move(change));
        }
        pendingChanges_.clear();
        // Their changes are part of this snapshot, so they need not wait longer. A save step
        // already scheduled for them then finds nothing to write.
        for (auto& handler : pendingHandlers_) {
            batch.handlers.push_back(std::move(handler));
        }
        pendingHandlers_.clear();
        batch.snapshot.reserve(elements_.size());
        std::map<uint64_t, fnd::ArchiveValue> renumbered;
        index_.clear();
        uint64_t id = 0;
        for (auto& [oldId, value] : elements_) {
            batch.snapshot.push_back(value);
            index_.emplace(container_file::archiveValueHash(value), id);
            // Elements with ids 3, 7 and 8 become 0, 1 and 2, as opening the new archive will
            // number them. The value is moved last, after the snapshot and the hash have used it.
            renumbered.emplace_hint(renumbered.end(), id++, std::move(value));
        }
        elements_ = std::move(renumbered);
        nextId_ = id;
    });
    if (logDescriptor_ >= 0) {
        ::close(logDescriptor_);
        // Later appends must reach the new log, so the old descriptor is given up and
        // appendRecords opens the file again.
        logDescriptor_ = -1;
    }
    // Taken now because the snapshot is moved into the archive next.
    const size_t count = batch.snapshot.size();
    auto bytes = fnd::KeyedArchiver::archivedDataWithRootObject(
        fnd::ArchiveValue::array(std::move(batch.snapshot)));
    if (!bytes) {
        // From here on a failure leaves memory with new ids and the old log with old ones. The
        // caller then keeps mustWriteWhole_ set, so nothing is appended to that log.
        failure = bytes.error().localizedDescription();
        return false;
    }
    auto& files = fnd::FileManager::defaultManager();
    if (fnd::Status folder = container_file::createFolderOf(path_); !folder) {
        failure = folder.error().localizedDescription();
        return false;
    }
    // The archive first: a crash before the new log is written leaves the old log naming the
    // old archive's digest, which opening then passes over.
    if (fnd::Status written = files.createFile(path_, *bytes, fnd::kFileProtectionNone); !written) {
        failure = written.error().localizedDescription();
        return false;
    }
    const std::string digest = array_file_detail::digestOf(*bytes);
    const std::string header = array_file_detail::logHeader(digest);
    if (fnd::Status written = files.createFile(
            changeLogPath(), fnd::Data(header.data(), header.size()), fnd::kFileProtectionNone);
        !written) {
        failure = written.error().localizedDescription();
        return false;
    }
    // The bookkeeping changes only after both files are written, so it describes a matching pair
    // and appending can resume.
    archiveBytes_ = bytes->length();
    archiveCount_ = count;
    archiveDigest_ = digest;
    logBytes_ = header.size();
    appendedElementBytes_ = 0;
    appendedElementCount_ = 0;
    unflushedRemovalSaves_ = 0;
    mustWriteWhole_ = false;
    return true;
}

}  // namespace orv
