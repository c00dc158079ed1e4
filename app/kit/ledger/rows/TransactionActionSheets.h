#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {
class AlertController;
class View;
class ViewController;
}  // namespace ui

namespace orv {

class Transaction;

// The reschedule and delete sheets of the transaction lists. Each is an action sheet without
// title or message, tinted with the theme's standard button tint; on a tablet it points at the
// pressed panel button (arrows up or down only), and without a button it shows as an alert
// there. The handlers run after the sheet closes.
class TransactionActionSheets {
public:
    TransactionActionSheets() = delete;

    // "ResheduleTomorrow", "Reshedule3Days", "ResheduleNextWeek" (1, 3 and 7 days, from the
    // process's reschedule table) and "CancelButtonTitle" (of the cancel style, or of the
    // default style with `defaultStyleCancel`), presented as a popover on every device.
    static std::shared_ptr<ui::AlertController> presentRescheduleSheet(
        ui::ViewController& presenter, const std::shared_ptr<ui::View>& sourceButton,
        std::function<void(int64_t days)> reschedule, std::function<void()> cancel,
        bool defaultStyleCancel = false);

    // For a planned transaction of a recurring plan: "DeleteFutureEnteres" (destructive, span
    // 1) and "DeleteCurrentPlanButtonTitle" (span 0); for any other transaction one destructive
    // "DeleteShortButtonTitle" (span 1). "CancelButtonTitle" is of the cancel style on a phone
    // and of the default style on a tablet.
    static std::shared_ptr<ui::AlertController> presentDeleteSheet(
        ui::ViewController& presenter, const Transaction& transaction,
        const std::shared_ptr<ui::View>& sourceButton, std::function<void(uint64_t span)> remove,
        std::function<void()> cancel);

    // The help on repeating transactions: an alert titled "Orvane" with "RepeatTransactionHelp"
    // and "RepeatTransactionSettingsHelp" and one "OkButtonTitle", tinted like the sheets.
    static std::shared_ptr<ui::AlertController> presentRepeatHelp(ui::ViewController& presenter);

    // A row action whose write failed: an alert with "TransactionSaveFailedText" and one
    // "OkButtonTitle", tinted like the sheets. The row and its record are left as they were.
    static std::shared_ptr<ui::AlertController> presentWriteFailed(ui::ViewController& presenter);

    // Whether the delete sheet asks between this occurrence and the following ones.
    static bool offersSpanChoice(const Transaction& transaction);

private:
    static void present(ui::ViewController& presenter,
                        const std::shared_ptr<ui::AlertController>& sheet,
                        const std::shared_ptr<ui::View>& sourceButton, bool popoverEverywhere);
};

}  // namespace orv
