/*
 * Makes the reports and turns one into its line of text, with the kind deciding both.
 * normalProgressOfKind gives the transfer kinds a progress; infoString finds the text key of the
 * kind and, for those same kinds, puts percentCompleted into the text. The list in isTransferKind
 * therefore has to agree with the "Format" keys in textKeyOfKind.
 */
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/Progress.h"

namespace orv {
namespace profile_sync_progress {

// The text key of each kind that shows one; "Format" keys take the percentage.
const char* textKeyOfKind(uint64_t kind) {
    switch (kind) {
        case OVProfileSyncProgress::kWaitingForDownload:
            return "SyncProgressWaitingForDownloadOfProfileText";
        case OVProfileSyncProgress::kDownloadingProfile:
            return "SyncProgressDownloadingProfileTextFormat";
        case OVProfileSyncProgress::kWaitingForUpload:
            return "SyncProgressWaitingForUploadOfProfileText";
        case OVProfileSyncProgress::kUploadingProfile:
            return "SyncProgressUploadingProfileTextFormat";
        case OVProfileSyncProgress::kApplyingChanges:
            return "SyncProgressApplyingChangesText";
        case OVProfileSyncProgress::kDownloadingFiles:
            return "SyncProgressDownloadingFilesTextFormat";
        case OVProfileSyncProgress::kUploadingFiles:
            return "SyncProgressUploadingFilesTextFormat";
        case OVProfileSyncProgress::kSendingChanges:
            return "SyncProgressSendingChangesText";
        // The kind is a plain number, so values outside the enumeration arrive here too.
        default:
            return nullptr;
    }
}

}  // namespace profile_sync_progress

OVProfileSyncProgress::OVProfileSyncProgress(uint64_t kind) : kind_(kind) {}

// Defined here, where NumberFormatter is complete: the header only declares it, and
// std::unique_ptr needs the full type to delete it.
OVProfileSyncProgress::~OVProfileSyncProgress() = default;

bool OVProfileSyncProgress::isTransferKind(uint64_t kind) {
    return kind == kDownloadingProfile || kind == kUploadingProfile || kind == kDownloadingFiles ||
           kind == kUploadingFiles;
}

std::shared_ptr<OVProfileSyncProgress> OVProfileSyncProgress::normalProgressOfKind(uint64_t kind) {
    auto report = std::make_shared<OVProfileSyncProgress>(kind);
    if (isTransferKind(kind)) {
        // None of one unit done reads as 0 percent until the caller moves the progress.
        auto progress = fnd::Progress::progressWithTotalUnitCount(1);
        progress->setCompletedUnitCount(0);
        report->setProgress(std::move(progress));
    }
    return report;
}

std::shared_ptr<OVProfileSyncProgress> OVProfileSyncProgress::failedWithError(
    const fnd::Error& error) {
    auto report = std::make_shared<OVProfileSyncProgress>(kFailed);
    report->setError(error);
    return report;
}

std::string OVProfileSyncProgress::percentCompleted() const {
    double value = 0;
    if (progress_ && !progress_->isIndeterminate()) {
        value = progress_->fractionCompleted();
    }
    // Held to the end: locale and number have to go through the shared formatter together, or
    // another call could change the locale in between.
    std::lock_guard lock(formatterMutex_);
    if (!progressNumberFormatter_) {
        progressNumberFormatter_ = std::make_unique<fnd::NumberFormatter>();
        progressNumberFormatter_->setNumberStyle(fnd::NumberFormatter::Style::Percent);
    }
    progressNumberFormatter_->setLocaleIdentifier(OVLocale::localeForFormatter().localeIdentifier());
    // The fraction is passed as it is; half done is 0.5, which the percent style shows as 50.
    return progressNumberFormatter_->stringFromNumber(value);
}

std::string OVProfileSyncProgress::infoString() const {
    const char* key = profile_sync_progress::textKeyOfKind(kind_);
    if (key == nullptr) {
        return {};
    }
    const std::string text = localizedText(key);
    // A transfer kind without the filling would show its bare placeholder.
    return isTransferKind(kind_) ? formatLocalized(text, {percentCompleted()}) : text;
}

}  // namespace orv
