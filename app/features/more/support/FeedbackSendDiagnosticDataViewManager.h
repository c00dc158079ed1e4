#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/features/more/support/FeedbackSendDiagnosticDataViewManagerDelegate.h"
#include "platform/ui/MailComposeViewController.h"

namespace orv {

// Which log files go into the diagnostic archive.
enum class FeedbackSendDiagnosticDataType : int64_t {
    // The More tab and the feedback screen: online-banking logs, then the general logs.
    Support = 0,
    // The account editor and the online-account list: online-banking logs only.
    Account = 1,
    // The transaction editor: online-banking logs only.
    Transaction = 2,
};

// Sends a screen's diagnostic data to support by e-mail: asks which data to send, collects the
// log files (and, when asked, a depersonalised backup of the open profile) on a global queue
// behind the wait view, packs them into "DiagnosticData.zip" in the temporary folder and opens
// a mail to the support address with the diagnostic text as its body and the archive attached.
// Without a mail account the archive is copied into the documents folder instead. One run at a
// time: a start while a run collects is ignored, so two runs never write the same archive.
// The owning screen keeps the manager; made by `create`.
class FeedbackSendDiagnosticDataViewManager
    : public ui::MailComposeViewControllerDelegate,
      public std::enable_shared_from_this<FeedbackSendDiagnosticDataViewManager> {
public:
    static constexpr const char* kArchiveName = "DiagnosticData.zip";
    static constexpr const char* kAttachmentMimeType = "application/octet-stream";

    static std::shared_ptr<FeedbackSendDiagnosticDataViewManager> create(
        FeedbackSendDiagnosticDataType type,
        std::weak_ptr<FeedbackSendDiagnosticDataViewManagerDelegate> delegate);

    FeedbackSendDiagnosticDataType type() const { return type_; }
    std::shared_ptr<FeedbackSendDiagnosticDataViewManagerDelegate> delegate() const {
        return delegate_.lock();
    }

    // Shows the choice sheet: Cancel, the logs, the logs and the depersonalised backup.
    void sendDiagnosticDataClick();
    // The collection without the sheet: the logs when `attachLogs`, never the backup.
    void sendSupportEmail(bool attachLogs);
    // The collection and the mail. Ignored while a run collects.
    void sendDiagnosticData(bool attachImpersonalBackup, bool sendDiagnisticLogs);
    bool needSendOnlineBankingLogs() const { return true; }
    bool needSendiCloudLogs() const { return type_ == FeedbackSendDiagnosticDataType::Support; }
    // Whether a run is between its start and its mail.
    bool isRunning() const { return running_.load(); }

    // Writes the archive: one entry per path, in order, named by the file's last component
    // (made unique with " (n)"), level 9; an unreadable file gives an empty entry. Whether the
    // archive was written.
    static bool createZipWithPath(const std::filesystem::path& archivePath,
                                  const std::vector<std::filesystem::path>& logPaths);

    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result,
                                                  const std::optional<fnd::Error>& error) override;

private:
    FeedbackSendDiagnosticDataViewManager(
        FeedbackSendDiagnosticDataType type,
        std::weak_ptr<FeedbackSendDiagnosticDataViewManagerDelegate> delegate)
        : type_(type), delegate_(std::move(delegate)) {}

    std::vector<std::filesystem::path> collect(bool attachImpersonalBackup, bool attachLogs);
    void showMail(const std::vector<std::filesystem::path>& files,
                  const std::filesystem::path& archivePath);

    FeedbackSendDiagnosticDataType type_;
    std::weak_ptr<FeedbackSendDiagnosticDataViewManagerDelegate> delegate_;
    std::atomic<bool> running_{false};
};

}  // namespace orv
