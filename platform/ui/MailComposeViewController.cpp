/*
 * Keeps a process-wide flag for whether mail can be sent, and ends a composer at most once,
 * handing the outcome to its delegate.
 */
#include "platform/ui/MailComposeViewController.h"

#include <atomic>

namespace ui {

namespace {

std::atomic<bool>& canSendMailFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

bool MailComposeViewController::canSendMail() {
    return canSendMailFlag().load();
}

void MailComposeViewController::setCanSendMail(bool canSend) {
    canSendMailFlag().store(canSend);
}

void MailComposeViewController::addAttachmentData(fnd::Data data, std::string mimeType,
                                                  std::string fileName) {
    attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

bool MailComposeViewController::finish(MailComposeResult result, std::optional<fnd::Error> error) {
    if (result_) {
        return false;
    }
    // Stored before the delegate is called, so that a finish() made from inside the callback
    // returns false instead of telling it twice.
    result_ = result;
    // An error goes with Failed only: one passed along with Saved is dropped here.
    if (result != MailComposeResult::Failed) {
        error.reset();
    }
    // The delegate may drop the last owner of this composer while it dismisses it.
    const auto keep = self<MailComposeViewController>();
    if (auto delegate = delegate_.lock()) {
        delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
    }
    return true;
}

}  // namespace ui
