/*
 * Lays out a label beside a switch and, independently of that view, holds the one process-wide
 * sender of support requests. The sender is stored and read under a single mutex, and a later
 * setSender replaces the earlier one.
 */
#include "app/features/banking/base/OBDiagnosticDataSwitchView.h"

#include <mutex>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

namespace orv {

namespace {

constexpr double kSwitchMargin = 15;

std::mutex& senderMutex() {
    static std::mutex mutex;
    return mutex;
}

OBSupportRequest::Sender& senderSlot() {
    static OBSupportRequest::Sender sender;
    return sender;
}

}  // namespace

OBDiagnosticDataSwitchView::OBDiagnosticDataSwitchView()
    : ui::View(fnd::Rect(0, 0, 270, kHeight)) {}

void OBDiagnosticDataSwitchView::didInit() {
    ui::View::didInit();
    label_ = ui::create<ui::Label>();
    label_->setNumberOfLines(2);
    label_->setFont(UIFontOrvane::titleCellFont());
    label_->setText(localizedText("SendDiagnosticDataButtonTitle"));
    addSubview(label_);
    switch_ = ui::create<ui::Switch>();
    switch_->setAccessibilityIdentifier("obaccounts.diagnostic.switch");
    addSubview(switch_);
}

void OBDiagnosticDataSwitchView::layoutSubviews() {
    ui::View::layoutSubviews();
    const auto size = bounds().size;
    const double switchX = size.width - kSwitchMargin - ui::Switch::kWidth;
    switch_->setFrame({switchX, (size.height - ui::Switch::kHeight) / 2, ui::Switch::kWidth,
                       ui::Switch::kHeight});
    // The label keeps one margin on its left and one before the switch: with switchX at 200 it
    // runs from 15 to 185, 170 wide. The clamp stops a narrow row from giving a negative width.
    label_->setFrame({kSwitchMargin, 0, std::max(0.0, switchX - 2 * kSwitchMargin), size.height});
}

void OBSupportRequest::setSender(Sender sender) {
    std::lock_guard lock(senderMutex());
    senderSlot() = std::move(sender);
}

bool OBSupportRequest::sendSupportEmail(const std::shared_ptr<Presenter>& presenter,
                                        bool includeLogs) {
    Sender sender;
    {
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // sender that called setSender while it was held would deadlock.
        std::lock_guard lock(senderMutex());
        sender = senderSlot();
    }
    if (!sender) {
        return false;
    }
    sender(presenter, includeLogs);
    // True means that the sender was called, not that a mail went out.
    return true;
}

}  // namespace orv
