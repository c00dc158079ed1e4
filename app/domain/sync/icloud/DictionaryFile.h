#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"

namespace orv {

class BackgroundTaskManager;

// A dictionary with text keys kept in memory and mirrored to one keyed-archive file whose root is
// the dictionary. Reads answer from memory at once; changes are applied in order on the
// isolation queue and saved in the background on the save queue, inside a named background
// task, a burst of changes coalesced into one or two saves. Each save writes the whole file
// through a temporary file, flushed and renamed, so a crash leaves the old file or the new one.
//
// Values are stored as copies: a caller that goes on changing its own array or dictionary does
// not change what the container holds.
class DictionaryFile : public fnd::Object {
public:
    // The container of the file at `path`, or none when the path is empty or names a folder. An
    // unreadable file is moved aside as "<name>.unreadable-<yyyyMMddHHmmss>" and the container
    // starts empty. `tasks` defaults to the application's manager.
    static std::shared_ptr<DictionaryFile> initWithPath(
        const std::string& path, std::shared_ptr<BackgroundTaskManager> tasks = nullptr);
    DictionaryFile(const DictionaryFile&) = delete;
    DictionaryFile& operator=(const DictionaryFile&) = delete;

    const std::string& path() const { return path_; }

    // Synchronous reads: each waits for every change submitted before it.
    uint64_t count();
    // The value, or none (a null value) when the key is absent.
    fnd::ArchiveValue objectForKey(const std::string& key);
    // The keyed archive of the current contents.
    fnd::Result<fnd::Data> dataRepresentation();
    // Whether the file exists and is not a folder.
    bool isFileExists();

    // Asynchronous changes, each followed by a save.
    void setObject(fnd::ArchiveValue value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();
    void addEntriesFromDictionary(fnd::ArchiveValue::Dictionary entries);

    const std::shared_ptr<fnd::DispatchQueue>& isolationQueue() const { return isolationQueue_; }
    const std::shared_ptr<fnd::DispatchQueue>& saveQueue() const { return saveQueue_; }
    // A save has been scheduled and has not yet taken its snapshot.
    bool needsSave() const { return needsSave_.load(); }

    std::string className() const override { return "DictionaryFile"; }

    // Private to the class; public for std::make_shared.
    struct Token {};
    DictionaryFile(Token, std::string path, std::shared_ptr<BackgroundTaskManager> tasks);

private:
    void load();
    // Inside change barriers.
    void setNeedSave();
    void save();
    // On the save queue.
    void saveStep();

    const std::string path_;
    const std::shared_ptr<BackgroundTaskManager> tasks_;
    const std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
    const std::shared_ptr<fnd::DispatchQueue> saveQueue_;
    std::atomic<bool> needsSave_{false};
    // Isolation queue.
    fnd::ArchiveValue::Dictionary dictionary_;
};

}  // namespace orv
