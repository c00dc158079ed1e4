#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace fnd {
class NumberFormatter;
class Progress;
}  // namespace fnd

namespace orv {

// One report of what the sync engine does for a profile: its kind, the error of a failure, and
// for the transfers the progress object the engine drives. The sync settings show its line of
// text, looked up at every reading so that a change of language shows at once.
class OVProfileSyncProgress {
public:
    enum Kind : uint64_t {
        kNone = 0,
        kWaitingForDownload = 1,
        kDownloadingProfile = 2,
        kWaitingForUpload = 3,
        kUploadingProfile = 4,
        kApplyingChanges = 5,
        kDownloadingFiles = 6,
        kUploadingFiles = 7,
        kSendingChanges = 8,
        kIdle = 9,
        kFailed = 10,
    };

    explicit OVProfileSyncProgress(uint64_t kind);
    ~OVProfileSyncProgress();

    // A report of that kind; the four transfer kinds hold a new progress of one unit.
    static std::shared_ptr<OVProfileSyncProgress> normalProgressOfKind(uint64_t kind);
    // A report of kind 10 with the error.
    static std::shared_ptr<OVProfileSyncProgress> failedWithError(const fnd::Error& error);
    static bool isTransferKind(uint64_t kind);

    // The fraction completed in the locale's percent form; 0 without a progress or while it is
    // indeterminate.
    std::string percentCompleted() const;
    // The kind's text ("…Format" ones filled with the percentage), "" for kinds 0, 9, 10 and
    // unknown ones.
    std::string infoString() const;

    uint64_t kind() const { return kind_; }
    void setKind(uint64_t kind) { kind_ = kind; }
    const std::optional<fnd::Error>& error() const { return error_; }
    void setError(std::optional<fnd::Error> error) { error_ = std::move(error); }
    const std::shared_ptr<fnd::Progress>& progress() const { return progress_; }
    void setProgress(std::shared_ptr<fnd::Progress> progress) { progress_ = std::move(progress); }

private:
    uint64_t kind_;
    std::optional<fnd::Error> error_;
    std::shared_ptr<fnd::Progress> progress_;
    // Made at first use; the screen reads the text on the main thread only.
    mutable std::mutex formatterMutex_;
    mutable std::unique_ptr<fnd::NumberFormatter> progressNumberFormatter_;
};

}  // namespace orv
