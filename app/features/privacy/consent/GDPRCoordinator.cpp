/*
 * Shows the data request screen of one purpose and handles its two bar buttons. startWithPurpose()
 * picks a model by type, and presentWithViewModel() gives it a screen and pushes that. The screen
 * reads its rows from the model and passes presses back to it; the model answers through two weak
 * delegates, the coordinator for going back and the screen for showing the sheet. The coordinator
 * and the screen share ownership of the model.
 */
#include "app/features/privacy/consent/GDPRCoordinator.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace gdpr_request_detail {

std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

}  // namespace gdpr_request_detail

namespace grd = gdpr_request_detail;

void GDPRBaseViewModel::showRequestSheet() {
    auto sheet = OVAlertModel::alertWithTitle(std::nullopt, grd::text("DataProtectionRemoveTitle"),
                                              OVAlertModel::ActionSheet);
    // Makes a handler that just logs. The pointer is copied into it and used after this method has
    // returned, so `line` must be a string that lives on, as the literals below do.
    const auto logging = [](const char* line) {
        return [line](const OVAlertAction&) { OV_LOG_DEBUG(line); };
    };
    sheet->addAction(OVAlertAction::actionWithTitle(grd::text("RemoveButtonTitle"),
                                                    OVAlertAction::Destructive,
                                                    logging("Remove did press")));
    sheet->addAction(OVAlertAction::actionWithTitle(
        grd::text("DataProtectionRestrictProcessingButtonTitle"), OVAlertAction::Destructive,
        logging("Restriction processing did press")));
    sheet->addAction(OVAlertAction::actionWithTitle(grd::text("CancelButtonTitle"),
                                                    OVAlertAction::Cancel,
                                                    logging("Cancel did press")));
    // The screen is held weakly: if it is gone, the sheet is dropped.
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlert(sheet);
}

std::string GDPRAnalyticsViewModel::tableViewTitleForCellInRow(int64_t row) const {
    return row == 0 ? "App analytics" : std::string();
}

std::string GDPRAnalyticsViewModel::tableViewStatusTitleForCellInRow(int64_t row) const {
    return row == 0 ? "Delete request in progress, May 12, 4:32PM" : std::string();
}

std::string GDPRCloudSyncViewModel::tableViewTitleForCellInRow(int64_t row) const {
    if (row == 0) return "iCloud";
    if (row == 1) return "iCloud Family Sharing";
    return {};
}

void GDPRViewController::loadContent() {
    TableSection section;
    const int64_t rows = viewModel_ ? viewModel_->tableViewRowsCount() : 0;
    for (int64_t row = 0; row < rows; ++row) {
        TableRow item = TableRow::linkRow({}, [this, row] {
            if (viewModel_) viewModel_->didSelectRowAtIndex(row);
        });
        // No null check is needed here: without a model the row count is 0 and the loop doesn't
        // run. The closures do check, because they run later.
        item.title = viewModel_->tableViewTitleForCellInRow(row);
        // A function and not a value, so the status is asked of the model when the detail is
        // evaluated, while the title is fixed at load.
        item.detail = [this, row] {
            return viewModel_ ? viewModel_->tableViewStatusTitleForCellInRow(row) : std::string();
        };
        item.accessibilityIdentifier = "gdpr.row." + std::to_string(row);
        section.rows.push_back(std::move(item));
    }
    setSections({section});
    setRowHeight(50);
    auto back = UIViewControllerOrvane::customBackNavigationItem(
        *this, connections().guarded([this] {
            if (viewModel_) viewModel_->backDidPress();
        }));
    back->setAccessibilityIdentifier("gdpr.back");
    navigationItem()->setLeftBarButtonItem(back);
    auto request = ui::BarButtonItem::itemWithTitle(grd::text("RequestButtonTitle"),
                                                    ui::BarButtonItemStyle::Done);
    request->setAction(connections().guarded([this](ui::BarButtonItem&) {
        if (viewModel_) viewModel_->requestDidPress();
    }));
    request->setAccessibilityIdentifier("gdpr.request");
    navigationItem()->setRightBarButtonItem(request);
    ThemedTableScreen::loadContent();
}

void GDPRViewController::relabel() {
    navigationItem()->setTitle(grd::text("GDPRData"));
    ThemedTableScreen::relabel();
}

void GDPRViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void GDPRCoordinator::startWithPurpose(int64_t type) {
    std::shared_ptr<GDPRBaseViewModel> model;
    switch (type) {
    case 0:
        model = std::make_shared<GDPRAnalyticsViewModel>();
        break;
    case 1:
        model = std::make_shared<GDPRCloudSyncViewModel>();
        break;
    case 2:
        model = std::make_shared<GDPROnlineBankingViewModel>();
        break;
    default:
        return;
    }
    // weak_from_this() is empty unless a shared pointer owns the coordinator; the model would then
    // have no delegate and the back button would do nothing.
    model->setDelegate(weak_from_this());
    presentWithViewModel(model);
}

void GDPRCoordinator::presentWithViewModel(const std::shared_ptr<GDPRBaseViewModel>& model) {
    const auto& navigation = navigationController();
    if (!navigation || !model) return;
    model_ = model;
    auto screen = ui::create<GDPRViewController>();
    // Set before the push, because loadContent() builds the rows from the model and setViewModel()
    // doesn't run it again.
    screen->setViewModel(model);
    // The screen owns the model, so the pointer back to the screen has to be weak, or the two
    // would keep each other alive.
    model->setUiDelegate(std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    navigation->pushViewController(screen, true);
}

void GDPRCoordinator::gdprViewModelBackDidPress() {
    if (const auto& navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace orv
