// The transactions report's export and print: the share sheet, the planned report's PDF, the
// print dialog and the mail and documents deliveries.

#include "app/features/reports/ReportTransactionsViewController.h"

#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/ExportLogic.h"
#include "app/domain/reports/export/OVReportTransactionActivityItem.h"
#include "app/domain/reports/export/ReportPrinting.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

using TransactionsScreen = ReportTransactionsViewController;

// Takes the transactions report out of the app: to a share sheet, the print dialog, mail or the
// documents delivery. Every user action first locks the weakly held engine and gives up when it is
// gone, then builds a fresh ExportLogic or ReportPrinting and keeps it in a member so that it
// outlives the call. Both paths of the export button come back through the main queue, where the
// wait view is hidden before a sheet or an alert is presented. Around the system dialogs the
// window takes the standard button tint.
bool exportOnPad() { return ui::Environment::current().isPad(); }

// A default handler that is not a ReportFilterSettings makes the cast null; the format is then
// PDF, so the callers need no check of their own.
int64_t transactionsExportType() {
    auto store = std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
    return store ? store->exportType() : ExportLogic::kExportPDF;
}

}  // namespace

// The wait view goes up only after the engine is known to exist, because the early return has
// nothing that would take it down again. From there on, each callback path below has to hide it.
void ReportTransactionsViewController::exportBarButtonItemClick() {
    auto engine = diagramLogic_.lock();
    if (!engine) {
        return;
    }
    ActivityManager::sharedInstance().showWaitView();
    exportLogic_ = std::make_shared<ExportLogic>(engine);
    exportLogic_->setDelegate(self<TransactionsScreen>());
    // The callbacks hold the screen weakly: an export that ends after the screen was closed must
    // neither keep it alive nor touch it.
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    if (isPlannedReport()) {
        // The PDF of exactly the listed rows, over the control's dates, off the main thread.
        auto range = dateRangeView();
        // A control that is missing or has no date yields a default-constructed date, so the
        // export is still started.
        const fnd::Date start = range && range->startDate() ? *range->startDate() : fnd::Date();
        const fnd::Date end = range && range->endDate() ? *range->endDate() : fnd::Date();
        // The rows are copied into the block, so a reload that replaces transactions_ on the main
        // thread cannot disturb the PDF being written. The logic is captured strongly as well: a
        // second tap replaces exportLogic_, and the running export still needs its own object.
        dispatchAsyncOnUserInitiatedQueue([weak, logic = exportLogic_, rows = transactions_, start,
                                           end] {
            logic->pdfExportTransations(
                rows, start, end,
                [weak](const std::optional<std::filesystem::path>& file,
                       const std::optional<fnd::Error>& error) {
                    // The answer arrives on whatever thread the export ran on, while the wait
                    // view, the sheet and the alert belong to the main thread.
                    dispatchAsyncOnMainQueue([weak, file, error] {
                        // Hidden before the screen is looked up, so that the wait view also goes
                        // when the screen no longer exists.
                        ActivityManager::sharedInstance().hideWaitView();
                        auto screen = weak.lock();
                        if (!screen) {
                            return;
                        }
                        // A file wins over an error. With neither of them, the wait view just
                        // disappears and nothing else is shown.
                        if (file) {
                            auto item =
                                OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(
                                    ExportLogic::kExportPDF);
                            item->setFilePath(file->string());
                            screen->presentActivityViewController({item});
                        } else if (error) {
                            UIViewControllerOVAlertModel::presentAlert(
                                *screen, OVAlertModel::alertWithTitle(error->localizedDescription(),
                                                                      std::nullopt,
                                                                      OVAlertModel::Alert));
                        }
                    });
                });
        });
        return;
    }
    // Here the settings choose the format, and the result is a list of share items that
    // shareExportedItems takes over, including the hiding of the wait view.
    exportLogic_->exportDataWithExportType(
        transactionsExportType(), [weak](const ExportLogic::ShareItems& items) {
            dispatchAsyncOnMainQueue([weak, items] {
                if (auto screen = weak.lock()) {
                    screen->shareExportedItems(items);
                } else {
                    // With the screen gone, shareExportedItems cannot run, so the wait view is
                    // taken down here; otherwise it would stay over the app.
                    ActivityManager::sharedInstance().hideWaitView();
                }
            });
        });
}

void ReportTransactionsViewController::shareExportedItems(
    const std::vector<std::shared_ptr<ui::ActivityItemSource>>& items) {
    ActivityManager::sharedInstance().hideWaitView();
    // A delivery that stored nothing has shown its error already: no empty sheet over it.
    if (items.empty()) {
        return;
    }
    presentActivityViewController(items);
}

void ReportTransactionsViewController::presentActivityViewController(
    const std::vector<std::shared_ptr<ui::ActivityItemSource>>& items) {
    auto sheet = ui::create<ui::ActivityViewController>(items);
    sheet->view()->setAccessibilityIdentifier("report.shareSheet");
    // The window is reached through the view, and asking an unloaded view would load it. Later
    // blocks hold the window weakly and skip the tint when it has gone.
    auto window = isViewLoaded() ? view()->window() : nullptr;
    std::weak_ptr<ui::Window> weakWindow = window;
    if (exportOnPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            // The popover points at the export button. Its arrows may go up or down only, which
            // keeps the sheet above or below the bar rather than beside it.
            if (auto button = exportBarButtonItem()) {
                popover->setBarButtonItem(button);
            }
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
        shareSheet_ = sheet;
        // On a tablet the tint changes once the presentation has finished; the phone path below
        // changes it before presenting and puts it back when the sheet completes.
        presentViewController(sheet, true, [weakWindow] {
            if (auto shown = weakWindow.lock()) {
                shown->setTintColor(UIColorOrvane::standartButtonTintColor());
            }
        });
        return;
    }
    if (window) {
        window->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
    sheet->setCompletionHandler([weakWindow](const std::string&, bool) {
        if (auto shown = weakWindow.lock()) {
            shown->setTintColor(UIColorOrvane::tintColor());
        }
    });
    // Only a weak reference is kept: the presentation owns the sheet, and shareSheet() answers
    // null once it has been released.
    shareSheet_ = sheet;
    presentViewController(sheet, true, nullptr);
}

void ReportTransactionsViewController::printButtonClick() {
    auto engine = diagramLogic_.lock();
    if (!engine) {
        ActivityManager::sharedInstance().hideWaitView();
        return;
    }
    // Held in the member because the dialog outlives this method and its completion calls
    // completePrint() on the same object.
    printing_ = std::make_unique<ReportPrinting>(engine);
    auto controller = printing_->printReport(ReportPrinting::kTransactionsReport);
    ActivityManager::sharedInstance().hideWaitView();
    // No controller means there is nothing to present; the wait view is already hidden by then.
    if (!controller) {
        return;
    }
    controller->setDelegate(self<TransactionsScreen>());
    std::weak_ptr<TransactionsScreen> weak = self<TransactionsScreen>();
    controller->presentAnimated(true, [weak](ui::PrintInteractionController&, bool,
                                             const std::optional<std::string>&) {
        auto screen = weak.lock();
        if (screen && screen->printing_) {
            screen->printing_->completePrint();
        }
    });
}

// The engine test matches the one in printButtonClick, so the command is not offered when the
// click would return without printing.
bool ReportTransactionsViewController::canPrintContent() const {
    return isViewLoaded() && !isEmpty_ && !diagramLogic_.expired();
}

std::shared_ptr<ui::ViewController>
ReportTransactionsViewController::printInteractionControllerParentViewController(
    ui::PrintInteractionController&) {
    return nullptr;
}

void ReportTransactionsViewController::printInteractionControllerWillPresentPrinterOptions(
    ui::PrintInteractionController&) {
    // The tint is set for the NavigationBar class rather than on one bar, whatever the device. The
    // window tint is added on a tablet only, and only with a loaded view, since the window is
    // reached through it.
    ui::Appearance::forClass<ui::NavigationBar>().set(
        "tintColor", std::optional<cg::Color>(UIColorOrvane::standartButtonTintColor()),
        &ui::View::setTintColor);
    if (exportOnPad() && isViewLoaded()) {
        if (auto window = view()->window()) {
            window->setTintColor(UIColorOrvane::standartButtonTintColor());
        }
    }
}

void ReportTransactionsViewController::printInteractionControllerWillDismissPrinterOptions(
    ui::PrintInteractionController&) {
    if (exportOnPad() && isViewLoaded()) {
        if (auto window = view()->window()) {
            window->setTintColor(UIColorOrvane::tintColor());
        }
    }
}

void ReportTransactionsViewController::emailButtonClick() {
    auto engine = diagramLogic_.lock();
    if (!engine) {
        return;
    }
    // Replaces the logic of an earlier export. The member keeps the new one alive after this
    // method returns, and the screen is its delegate.
    exportLogic_ = std::make_shared<ExportLogic>(engine);
    exportLogic_->setDelegate(self<TransactionsScreen>());
    exportLogic_->exportReportDataWithType(transactionsExportType(), ExportLogic::kDeliverByMail, 1);
}

void ReportTransactionsViewController::iTunesButtonClick() {
    auto engine = diagramLogic_.lock();
    if (!engine) {
        return;
    }
    // Same set-up as emailButtonClick, with the documents as the destination in place of mail.
    exportLogic_ = std::make_shared<ExportLogic>(engine);
    exportLogic_->setDelegate(self<TransactionsScreen>());
    exportLogic_->exportReportDataWithType(transactionsExportType(), ExportLogic::kDeliverToDocuments, 1);
}

}  // namespace orv
