#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/ui/ViewController.h"

namespace ui {

class MailComposeViewController;

// How the user left the composer, with the platform's values.
enum class MailComposeResult : int64_t { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

// Hears how the composer ended. The delegate dismisses the composer itself.
class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(
        MailComposeViewController& controller, MailComposeResult result,
        const std::optional<fnd::Error>& error) = 0;
};

// A file attached to a mail: its bytes, MIME type and file name.
struct MailAttachment {
    fnd::Data data;
    std::string mimeType;
    std::string fileName;

    friend bool operator==(const MailAttachment&, const MailAttachment&) = default;
};

// The mail composer stand-in: a screen that holds the mail as the program composed it
// (recipients, subject, body, attachments) for a test or the host to read. Whether the device
// can send mail is scripted (no by default). The user's side is scripted too: `finish` ends the
// composer as sent, saved, cancelled or failed and tells the delegate, which dismisses it.
class MailComposeViewController : public ViewController {
public:
    MailComposeViewController() = default;

    // Whether a mail account is set up on the device (setCanSendMail decides).
    static bool canSendMail();
    static void setCanSendMail(bool canSend);

    const std::weak_ptr<MailComposeViewControllerDelegate>& mailComposeDelegate() const {
        return delegate_;
    }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    const std::vector<std::string>& toRecipients() const { return toRecipients_; }
    void setToRecipients(std::vector<std::string> recipients) {
        toRecipients_ = std::move(recipients);
    }
    const std::vector<std::string>& ccRecipients() const { return ccRecipients_; }
    void setCcRecipients(std::vector<std::string> recipients) {
        ccRecipients_ = std::move(recipients);
    }
    const std::string& subject() const { return subject_; }
    void setSubject(std::string subject) { subject_ = std::move(subject); }
    const std::string& messageBody() const { return body_; }
    bool isBodyHTML() const { return bodyIsHTML_; }
    void setMessageBody(std::string body, bool isHTML) {
        body_ = std::move(body);
        bodyIsHTML_ = isHTML;
    }
    // Attachments in the order they were added.
    const std::vector<MailAttachment>& attachments() const { return attachments_; }
    void addAttachmentData(fnd::Data data, std::string mimeType, std::string fileName);

    // The user's side: ends the composer with the result (and, for a failure, the error) and
    // tells the delegate. Only the first call counts; false for later ones.
    bool finish(MailComposeResult result, std::optional<fnd::Error> error = std::nullopt);
    // The result the composer ended with, none while it is open.
    const std::optional<MailComposeResult>& result() const { return result_; }

    std::string className() const override { return "MailComposeViewController"; }

private:
    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::vector<std::string> toRecipients_;
    std::vector<std::string> ccRecipients_;
    std::string subject_;
    std::string body_;
    bool bodyIsHTML_ = false;
    std::vector<MailAttachment> attachments_;
    std::optional<MailComposeResult> result_;
};

}  // namespace ui
