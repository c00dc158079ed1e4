/*
 * Builds and presents the sheets for rescheduling and deleting a transaction, and two plain
 * alerts. The sheets choose their style by device and source button, add their entries and go
 * through present, which anchors and tints them; the alerts are presented directly. A choice comes
 * back later through the caller's functions, while the new sheet or alert is returned at once.
 */
#include "app/kit/ledger/rows/TransactionActionSheets.h"

#include <string>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/kit/ledger/rows/TransactionRescheduleTable.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Environment.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {

namespace {

// The action keeps run for itself, as the tap comes after the caller has returned. An empty
// function is allowed: the entry then runs nothing.
ui::AlertActionPtr action(const char* key, ui::AlertActionStyle style, std::function<void()> run) {
    return ui::AlertAction::actionWithTitle(localizedText(key), style,
                                            [run = std::move(run)](ui::AlertAction&) {
                                                if (run) {
                                                    run();
                                                }
                                            });
}

}  // namespace

// Needs a planned transaction with a repeat rule whose type is not 0. A planned one without a rule
// gives false, and presentDeleteSheet then shows a single delete entry.
bool TransactionActionSheets::offersSpanChoice(const Transaction& transaction) {
    auto rule = transaction.periodicity();
    return transaction.isPlanned() && rule && rule->periodicityType() != 0;
}

void TransactionActionSheets::present(ui::ViewController& presenter,
                                      const std::shared_ptr<ui::AlertController>& sheet,
                                      const std::shared_ptr<ui::View>& sourceButton,
                                      bool popoverEverywhere) {
    const bool pad = ui::Environment::current().isPad();
    // popoverEverywhere asks for the popover style on a phone too; otherwise it takes both an iPad
    // and a button to point at.
    if (popoverEverywhere || (pad && sourceButton)) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    }
    if (pad && sourceButton) {
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(sourceButton);
            // The rect is read in the source view's coordinates, hence the button's bounds and not
            // its frame.
            popover->setSourceRect(sourceButton->bounds());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presenter.presentViewController(sheet, true, nullptr);
}

std::shared_ptr<ui::AlertController> TransactionActionSheets::presentRescheduleSheet(
    ui::ViewController& presenter, const std::shared_ptr<ui::View>& sourceButton,
    std::function<void(int64_t days)> reschedule, std::function<void()> cancel,
    bool defaultStyleCancel) {
    const bool pad = ui::Environment::current().isPad();
    // An iPad without a source button gets an alert, since an action sheet there would have no
    // view to point at.
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt,
        pad && !sourceButton ? ui::AlertControllerStyle::Alert
                             : ui::AlertControllerStyle::ActionSheet);
    const char* keys[] = {"ResheduleTomorrow", "Reshedule3Days", "ResheduleNextWeek"};
    for (int64_t entry = 0; entry < 3; ++entry) {
        // entry is captured by value, so each button keeps its own number after the loop: the
        // second, Reshedule3Days, asks the table for entry 1.
        sheet->addAction(action(keys[entry], ui::AlertActionStyle::Default, [reschedule, entry] {
            if (reschedule) {
                reschedule(TransactionRescheduleTable::daysForEntry(entry));
            }
        }));
    }
    sheet->addAction(action("CancelButtonTitle",
                            defaultStyleCancel ? ui::AlertActionStyle::Default
                                               : ui::AlertActionStyle::Cancel,
                            cancel));
    present(presenter, sheet, sourceButton, true);
    return sheet;
}

std::shared_ptr<ui::AlertController> TransactionActionSheets::presentDeleteSheet(
    ui::ViewController& presenter, const Transaction& transaction,
    const std::shared_ptr<ui::View>& sourceButton, std::function<void(uint64_t span)> remove,
    std::function<void()> cancel) {
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt,
        pad && !sourceButton ? ui::AlertControllerStyle::Alert
                             : ui::AlertControllerStyle::ActionSheet);
    // Makes the handler for one span value. The inner function holds copies of remove and value,
    // so it still works once this method has returned.
    const auto span = [remove](uint64_t value) {
        return [remove, value] {
            if (remove) {
                remove(value);
            }
        };
    };
    // For a repeating plan the user chooses the span: 1 removes the future entries and is marked
    // destructive, 0 stands for the current one.
    if (offersSpanChoice(transaction)) {
        sheet->addAction(action("DeleteFutureEnteres", ui::AlertActionStyle::Destructive, span(1)));
        sheet->addAction(
            action("DeleteCurrentPlanButtonTitle", ui::AlertActionStyle::Default, span(0)));
    } else {
        // There is no choice to offer, and remove still receives 1, the same value as the
        // destructive entry above.
        sheet->addAction(
            action("DeleteShortButtonTitle", ui::AlertActionStyle::Destructive, span(1)));
    }
    // Here the device decides the style of the cancel entry; the reschedule sheet leaves that to
    // its caller.
    sheet->addAction(action("CancelButtonTitle",
                            pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel,
                            cancel));
    present(presenter, sheet, sourceButton, false);
    return sheet;
}

// Joins two localized texts with a space into one message. OK has no handler, so the caller is not
// told when the alert closes.
std::shared_ptr<ui::AlertController> TransactionActionSheets::presentRepeatHelp(
    ui::ViewController& presenter) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::string("Orvane"),
        localizedText("RepeatTransactionHelp") + " " + localizedText("RepeatTransactionSettingsHelp"),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presenter.presentViewController(alert, true, nullptr);
    return alert;
}

// The alert has no title and its OK runs nothing, so whatever should follow a failed save is up to
// the caller.
std::shared_ptr<ui::AlertController> TransactionActionSheets::presentWriteFailed(
    ui::ViewController& presenter) {
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::nullopt, localizedText("TransactionSaveFailedText"), ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presenter.presentViewController(alert, true, nullptr);
    return alert;
}

}  // namespace orv
