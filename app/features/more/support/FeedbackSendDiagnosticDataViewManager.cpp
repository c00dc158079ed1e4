/*
 * Gathers log files and, on request, a profile backup, zips them and passes the archive to a mail
 * composer or, without a mail account, to the documents folder. The sheet's choices and
 * sendSupportEmail both end in sendDiagnosticData, which claims the running flag, collects and
 * packs on a global queue and returns to the main queue for the mail. The file list travels along
 * with the archive path, since an empty list means that nothing was packed. The owning screen is
 * held weakly and looked up again whenever something is to be presented or dismissed.
 */
#include "app/features/more/support/FeedbackSendDiagnosticDataViewManager.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "app/core/foundation/files/OVZipArchive.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/log/OVLogService.h"
#include "app/features/more/support/FeedbackSupportManager.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/services/AppAlerts.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

void presentAlertModel(const std::shared_ptr<OVAlertModel>& alert) {
    AppAlerts::present(alert);
}

}  // namespace

std::shared_ptr<FeedbackSendDiagnosticDataViewManager> FeedbackSendDiagnosticDataViewManager::create(
    FeedbackSendDiagnosticDataType type,
    std::weak_ptr<FeedbackSendDiagnosticDataViewManagerDelegate> delegate) {
    // The constructor is private, so std::make_shared can't reach it. The object must be owned by
    // a shared_ptr, because a run calls shared_from_this.
    return std::shared_ptr<FeedbackSendDiagnosticDataViewManager>(
        new FeedbackSendDiagnosticDataViewManager(type, std::move(delegate)));
}

void FeedbackSendDiagnosticDataViewManager::sendDiagnosticDataClick() {
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, localized("FeedbackDataAlertText"), ui::AlertControllerStyle::ActionSheet);
    // The sheet's actions don't keep the manager alive; a choice made after it is gone does
    // nothing.
    std::weak_ptr<FeedbackSendDiagnosticDataViewManager> weakSelf = weak_from_this();
    sheet->addAction(ui::AlertAction::actionWithTitle(localized("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localized("FeedbackDiagnosticDataButtonTitle"), ui::AlertActionStyle::Default,
        [weakSelf](ui::AlertAction&) {
            if (auto self = weakSelf.lock()) {
                self->sendDiagnosticData(false, true);
            }
        }));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localized("FeedbackImpersonalDataButtonTitle"), ui::AlertActionStyle::Default,
        [weakSelf](ui::AlertAction&) {
            if (auto self = weakSelf.lock()) {
                self->sendDiagnosticData(true, true);
            }
        }));
    // Without an owner there is nobody to present the sheet, so it is dropped and no run starts.
    auto owner = delegate();
    if (!owner) {
        return;
    }
    owner->presentAlertController(sheet);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void FeedbackSendDiagnosticDataViewManager::sendSupportEmail(bool attachLogs) {
    sendDiagnosticData(false, attachLogs);
}

void FeedbackSendDiagnosticDataViewManager::sendDiagnosticData(bool attachImpersonalBackup,
                                                                bool sendDiagnisticLogs) {
    // Two runs at once would write the same archive file.
    if (running_.exchange(true)) {
        return;
    }
    // Comes after the flag check, so an ignored start doesn't show a second wait view. showMail
    // hides this one.
    ActivityManager::sharedInstance().showWaitViewWithType(0);
    // A strong reference, unlike in the sheet: it keeps the manager alive across both queues even
    // if the screen lets go of it meanwhile.
    auto self = shared_from_this();
    fnd::DispatchQueue::global().async([self, attachImpersonalBackup, sendDiagnisticLogs] {
        const std::vector<std::filesystem::path> files =
            self->collect(attachImpersonalBackup, sendDiagnisticLogs);
        const std::filesystem::path archivePath = BaseProvider::tmpPath() / kArchiveName;
        std::error_code ignored;
        // Clears the archive of an earlier run, so that the file check in showMail doesn't take it
        // for this run's. A missing file is normal here, hence the ignored error.
        std::filesystem::remove(archivePath, ignored);
        if (!files.empty()) {
            createZipWithPath(archivePath, files);
        }
        fnd::DispatchQueue::main().async([self, files, archivePath] {
            self->showMail(files, archivePath);
            // Cleared on the main queue after showMail, so a new start stays ignored until the
            // mail or the alert has been handed over.
            self->running_ = false;
        });
    });
}

std::vector<std::filesystem::path> FeedbackSendDiagnosticDataViewManager::collect(
    bool attachImpersonalBackup, bool attachLogs) {
    // Logged before the files are listed and packed, so that the logs being sent can include it.
    // An empty line is not logged.
    if (const std::string device = MoreHooks::deviceLine(); !device.empty()) {
        OV_LOG(kLogFlagInfo, kOVLogContextOnlineBanking, device);
    }
    std::vector<std::filesystem::path> files;
    auto support = FeedbackSupportManager::sharedInstance();
    if (attachLogs) {
        OV_LOG(kLogFlagInfo, kOVLogContextOnlineBanking,
               "OnlineBankingUsageInfo: \nProfile Id: " +
                   support->currenProfileId().value_or("(null)") + " \n" +
                   support->onlineBankingDetailedUsageInfo());
        auto& logs = OVLogService::sharedInstance();
        // Needed even when the general logs are not sent, because it filters the online-banking
        // list. With general {a} and online banking {a, b}, Support collects b, a, while Account
        // and Transaction collect only b.
        const std::vector<std::filesystem::path> general =
            logs.logPathesByContext(kOVLogContextGeneral);
        if (needSendOnlineBankingLogs()) {
            // The general log takes every context; the online-banking files are those of the
            // logs that take online banking alone, so no file goes in twice.
            for (const auto& path : logs.logPathesByContext(kOVLogContextOnlineBanking)) {
                if (std::find(general.begin(), general.end(), path) == general.end()) {
                    files.push_back(path);
                }
            }
        }
        if (needSendiCloudLogs()) {
            files.insert(files.end(), general.begin(), general.end());
        }
    }
    // Independent of the logs and last in the list. If no backup can be had it is left out
    // silently, so the list may end up empty.
    if (attachImpersonalBackup) {
        if (auto backup = support->impersonalBackupPath()) {
            files.push_back(*backup);
        }
    }
    return files;
}

bool FeedbackSendDiagnosticDataViewManager::createZipWithPath(
    const std::filesystem::path& archivePath, const std::vector<std::filesystem::path>& logPaths) {
    OVZipArchive archive(archivePath);
    std::set<std::string> used;
    auto& files = fnd::FileManager::defaultManager();
    for (const auto& path : logPaths) {
        // `used` is shared by the whole loop: entries carry no folder, so files of the same name
        // from different folders would otherwise collide.
        const std::string name = OVZipArchive::uniqueEntryName(path.filename().string(), used);
        fnd::Result<fnd::Data> contents = files.contentsOfFile(path);
        const fnd::Data bytes = contents.ok() ? contents.value() : fnd::Data();
        const fnd::Status added = archive.addFile(name, bytes, OVZipArchive::kBestCompression);
        if (!added.ok()) {
            OV_LOG_ERROR("FeedbackSendDiagnosticDataViewManager: " + name + ", " +
                         added.error().localizedDescription());
            // Ends the loop but not the function: the archive is still closed with the entries
            // added so far, and the return value reflects the closing alone.
            break;
        }
    }
    const fnd::Status closed = archive.close();
    if (!closed.ok()) {
        OV_LOG_ERROR("FeedbackSendDiagnosticDataViewManager: " + archivePath.filename().string() +
                     ", " + closed.error().localizedDescription());
        return false;
    }
    return true;
}

void FeedbackSendDiagnosticDataViewManager::showMail(
    const std::vector<std::filesystem::path>& files, const std::filesystem::path& archivePath) {
    // Done before the branches below, so the wait view goes away whether a mail or an alert
    // follows.
    ActivityManager::sharedInstance().hideWaitView();
    std::error_code ec;
    // The error code overload gives false instead of throwing when the file can't be examined.
    const bool hasArchive = !files.empty() && std::filesystem::is_regular_file(archivePath, ec);
    if (!ui::MailComposeViewController::canSendMail()) {
        const std::filesystem::path kept = BaseProvider::documentsPath() / kArchiveName;
        std::error_code ignored;
        // copy_file without options refuses to overwrite, so the earlier copy has to go first. If
        // this run has no archive, the old copy is removed and none takes its place.
        std::filesystem::remove(kept, ignored);
        if (hasArchive) {
            std::filesystem::copy_file(archivePath, kept, ignored);
        }
        presentAlertModel(OVAlertModel::infoAlertWithTitle(localized("EmailNotConfiguredMessage"),
                                                           std::nullopt));
        return;
    }
    auto composer = ui::create<ui::MailComposeViewController>();
    // The composer gets only a weak reference and the run's strong one ends soon after, so the
    // screen must keep the manager for the result to arrive.
    composer->setMailComposeDelegate(weak_from_this());
    composer->setToRecipients({MoreSupportConfiguration::supportEmailAddress()});
    composer->setSubject(localized("SendDiagnosticDataEmailSubject"));
    // False marks the body as plain text, not HTML.
    composer->setMessageBody(FeedbackSupportManager::sharedInstance()->diagnosticString(), false);
    if (hasArchive) {
        fnd::Result<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsOfFile(archivePath);
        // If the archive can't be read, the mail still opens with its text but without an
        // attachment.
        if (bytes.ok()) {
            composer->addAttachmentData(bytes.value(), kAttachmentMimeType, kArchiveName);
        }
    }
    composer->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    composer->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    if (auto owner = delegate()) {
        owner->presentMailViewController(composer);
    }
}

void FeedbackSendDiagnosticDataViewManager::mailComposeControllerDidFinishWithResult(
    ui::MailComposeViewController& controller, ui::MailComposeResult result,
    const std::optional<fnd::Error>& error) {
    // Only a failure brings up an alert, with an empty title if no error came along. Every result,
    // this one included, goes on to the dismissal below.
    if (result == ui::MailComposeResult::Failed) {
        presentAlertModel(OVAlertModel::infoAlertWithTitle(
            error ? error->localizedDescription() : std::string(), std::nullopt));
    }
    // The callback receives a reference, but the owner's dismissal takes a shared pointer, so one
    // is recovered from the controller and cast back to the composer type.
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(
        controller.shared_from_this());
    if (auto owner = delegate(); owner && composer) {
        owner->dismissMailController(composer);
    }
}

}  // namespace orv
