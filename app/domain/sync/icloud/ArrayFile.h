#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"

namespace orv {

class BackgroundTaskManager;

// An array kept in memory and mirrored to a keyed-archive file whose root is the array. Reads
// answer from memory at once; changes are applied in order on the isolation queue and saved in
// the background on the save queue, inside a named background task, bursts of changes
// coalesced into one or two saves.
//
// On disk the archive is accompanied by a change log ("<name>.log" beside it) so that a long
// queue is not rewritten for every burst: a save appends the burst's changes to the log and
// flushes it; once the log outgrows the archive (or what the array still holds) the whole array
// is written as a new archive, through a temporary file and a rename, and the log starts over.
// The log names the archive it continues by digest, so a crash between the two renames leaves a
// log that is recognised as done with. Opening reads the archive and replays the log in order; a
// change torn by a crash at the end of the log is dropped, as its save never finished.
//
// A save completion handler runs once the change it came with is on disk: on the save queue
// after the write, or at once (inside the change, on the isolation queue) when the change needs
// no write because the array has nothing unsaved. A handler of a failed save is never called.
// Handlers never run on the main queue, and one that runs inside its change must not read the
// same container synchronously.
//
// Elements are compared by value (objects by isEqual), found through a hash index.
class ArrayFile : public fnd::Object {
public:
    using SaveCompletionHandler = std::function<void()>;

    // `selectObjects` hands out the whole array up to this many elements...
    static constexpr size_t kSelectWholeLimit = 110;
    // ...and the first this many beyond.
    static constexpr size_t kSelectBatchSize = 100;

    // The container of the file at `path`, or none when the path is empty or names a folder. An
    // unreadable file (or change log) is moved aside as "<name>.unreadable-<yyyyMMddHHmmss>" and
    // the container starts without it. `tasks` defaults to the application's manager.
    static std::shared_ptr<ArrayFile> initWithPath(
        const std::string& path, std::shared_ptr<BackgroundTaskManager> tasks = nullptr);
    ~ArrayFile() override;
    ArrayFile(const ArrayFile&) = delete;
    ArrayFile& operator=(const ArrayFile&) = delete;

    const std::string& path() const { return path_; }
    // The change log beside the archive.
    std::string changeLogPath() const;

    // Synchronous reads: each waits for every change submitted before it.
    uint64_t count();
    std::vector<fnd::ArchiveValue> allObjects();
    // The next batch to work on: the whole array up to kSelectWholeLimit elements, else its
    // first kSelectBatchSize.
    std::vector<fnd::ArchiveValue> selectObjects();
    // The keyed archive of the current contents.
    fnd::Result<fnd::Data> dataRepresentation();
    // Whether the archive file exists and is not a folder.
    bool isFileExists();

    // Asynchronous changes, each followed by a save.
    void addObject(fnd::ArchiveValue element);
    // Removes every element equal to `element`.
    void removeObject(fnd::ArchiveValue element);
    // Removes every element equal to one of `elements`.
    void removeObjectsInArray(std::vector<fnd::ArchiveValue> elements);
    void removeAllObjects();
    // Appends `element` and saves, unless an equal element is held: then the first equal one is
    // replaced by `element` in memory (written with the next save) and nothing new is saved.
    void addObjectNotContains(fnd::ArchiveValue element, SaveCompletionHandler handler);

    // The queues of the data model: changes run in the order they were submitted inside
    // barriers on the concurrent isolation queue (a burst of them inside one barrier), saves one
    // after another on the serial save queue.
    const std::shared_ptr<fnd::DispatchQueue>& isolationQueue() const { return isolationQueue_; }
    const std::shared_ptr<fnd::DispatchQueue>& saveQueue() const { return saveQueue_; }
    // A save has been scheduled and has not yet taken its snapshot.
    bool needsSave() const { return needsSave_.load(); }

    // Saves that only remove elements (and wait for no handler) append to the change log
    // without flushing it, up to kUnflushedRemovalSaves of them in a row; the next flushed save
    // (any other change, or the last of those) carries them to the disk. For a queue whose
    // element, removed and then found again after a crash of the system, is only worked on
    // once more to no effect. Off unless set; set it before the first change.
    static constexpr int kUnflushedRemovalSaves = 16;
    void setFlushesRemovalsLazily(bool lazily) { lazyRemovals_.store(lazily); }
    // The same for saves that only add or replace elements (and wait for no handler); the
    // lazily flushed saves of both kinds count together towards kUnflushedRemovalSaves. The
    // elements are in the file once the save ends (a process that dies keeps them); only a
    // crash of the system can lose the last of them. For a list whose element, lost that way,
    // is found again by other means. Off unless set; set it before the first change.
    void setFlushesAddsLazily(bool lazily) { lazyAdds_.store(lazily); }

    std::string className() const override { return "ArrayFile"; }

    // Private to the class; public for std::make_shared.
    struct Token {};
    ArrayFile(Token, std::string path, std::shared_ptr<BackgroundTaskManager> tasks);

private:
    enum class ChangeKind : uint8_t { Add = 1, Replace = 2, Remove = 3, RemoveAll = 4 };
    // One change as the log records it: Add and Replace carry the element, Remove the ids.
    struct Change {
        ChangeKind kind = ChangeKind::Add;
        uint64_t id = 0;
        fnd::ArchiveValue value;
        std::vector<uint64_t> ids;
    };
    // What a save takes from the isolation queue.
    struct SaveBatch {
        std::vector<Change> changes;
        std::vector<SaveCompletionHandler> handlers;
        size_t liveCount = 0;
        // Filled for a full write: the elements in order.
        std::vector<fnd::ArchiveValue> snapshot;
    };

    // Opening (before the container is shared).
    void load();
    bool readArchive();
    void readChangeLog();
    // Applies one logged change while opening; false when it does not fit the array.
    bool replay(const Change& change);

    // Hands `change` to the isolation queue after every change submitted before it. Changes
    // wait in an inbox, and one barrier runs them until the inbox is empty, so a burst of
    // changes (a journal's thousands of entries) costs a few barriers instead of one each; a
    // change submitted while that barrier runs is run by it too.
    void submitChange(std::function<void()> change);
    void runInbox();

    // Isolation-queue helpers (inside barriers).
    void insertElement(uint64_t id, fnd::ArchiveValue value);
    std::vector<uint64_t> idsEqualTo(const fnd::ArchiveValue& element) const;
    void eraseElement(uint64_t id);
    void eraseAll();
    std::vector<fnd::ArchiveValue> elementsLocked(size_t limit) const;
    bool hasUnsavedChanges() const;
    void setNeedSaveWithCompletionHandler(SaveCompletionHandler handler);
    void saveWithCompletionHandler();

    // Save-queue steps.
    void saveStep();
    bool encodeChanges(const std::vector<Change>& changes, std::string& records,
                       uint64_t& elementBytes, uint64_t& elementCount, std::string& failure);
    bool appendRecords(const std::string& records, bool flush, std::string& failure);
    bool writeWhole(SaveBatch& batch, std::string& failure);
    bool shouldWriteWhole(size_t appendedBytes, size_t liveCount) const;

    const std::string path_;
    const std::shared_ptr<BackgroundTaskManager> tasks_;
    const std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
    const std::shared_ptr<fnd::DispatchQueue> saveQueue_;
    std::atomic<bool> needsSave_{false};
    // Changes submitted and not yet run, and whether a barrier to run them is queued.
    std::mutex inboxMutex_;
    std::vector<std::function<void()>> inbox_;
    bool inboxScheduled_ = false;
    // Saves that took their changes and have not finished.
    std::atomic<int> savesInFlight_{0};
    // The last save failed: the array holds changes the files lack.
    std::atomic<bool> lastSaveFailed_{false};

    // Isolation queue: the elements by id (ids grow in array order), the index of their hashes,
    // and the changes and handlers waiting for the next save.
    std::map<uint64_t, fnd::ArchiveValue> elements_;
    std::unordered_multimap<size_t, uint64_t> index_;
    uint64_t nextId_ = 0;
    std::vector<Change> pendingChanges_;
    std::vector<SaveCompletionHandler> pendingHandlers_;

    // Save queue: what is on disk.
    bool mustWriteWhole_ = false;
    uint64_t archiveBytes_ = 0;
    uint64_t archiveCount_ = 0;
    std::string archiveDigest_;
    uint64_t logBytes_ = 0;
    // Element bytes appended since the last whole write, and how many elements they hold.
    uint64_t appendedElementBytes_ = 0;
    uint64_t appendedElementCount_ = 0;
    int logDescriptor_ = -1;
    // Removal-only saves appended since the log was last flushed.
    int unflushedRemovalSaves_ = 0;
    std::atomic<bool> lazyRemovals_{false};
    std::atomic<bool> lazyAdds_{false};
};

}  // namespace orv
