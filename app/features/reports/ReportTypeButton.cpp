/*
 * Puts a report picker in the title of a tablet's root report screen and turns a choice into a
 * navigation change. embedIn creates and wires the button; after that the base drop-down calls
 * back into the data source and delegate methods here. Those methods all read reportList_, copied
 * from the catalogue at initialisation, so one row number means the same report in titles,
 * pictures, cells and the selection. A choice runs from selected index to type, to catalogue
 * entry, to a screen made by the registry, and the stack is touched only once that screen exists.
 */
#include "app/features/reports/ReportTypeButton.h"

#include "app/features/reports/ReportCatalogue.h"
#include "app/features/reports/ReportScreensHooks.h"
#include "app/features/reports/ReportViewController.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

ReportTypeButton::ReportTypeButton(const fnd::Rect& frame) : DropDownButton(frame) {}

ReportTypeButton::~ReportTypeButton() {
    // The token is empty if didInit never ran. The registered block holds the button only weakly,
    // so it is this call that ends the registration.
    if (changeLanguageObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(changeLanguageObserver_);
        changeLanguageObserver_.reset();
    }
}

// Wiring waits for didInit because self() hands out a shared pointer to this object, and none
// exists while the constructor is running.
void ReportTypeButton::didInit() {
    DropDownButton::didInit();
    initializeReportTypeButton();
}

void ReportTypeButton::initializeReportTypeButton() {
    auto self = this->self<ReportTypeButton>();
    setDataSource(std::static_pointer_cast<DropDownButtonDataSource>(self));
    setDelegate(std::static_pointer_cast<DropDownButtonDelegate>(self));
    setAccessibilityIdentifier(kAccessibilityIdentifier);
    reportList_ = ReportCatalogue::reportList();
    // A strong capture would keep the button alive through its own observer, so the destructor
    // that removes the observer would never run.
    std::weak_ptr<ReportTypeButton> weak = self;
    changeLanguageObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        InterfaceLanguage::kChangeLanguageNotification, nullptr,
        &fnd::OperationQueue::mainQueue(), [weak](const fnd::Notification&) {
            if (auto button = weak.lock()) {
                button->reloadData();
            }
        });
}

std::shared_ptr<ReportTypeButton> ReportTypeButton::embedIn(ReportViewController& screen) {
    if (!ui::Environment::current().isPad()) {
        return nullptr;
    }
    auto navigation = screen.navigationController();
    // A missing navigation controller passes this test too; a choice then opens nothing until
    // setNavigationController supplies one.
    if (navigation && navigation->viewControllers().size() >= 2) {
        return nullptr;
    }
    auto button = ui::create<ReportTypeButton>();
    button->setNavigationController(navigation);
    button->setShowInPopover(true);
    button->setContentView(screen.view());
    button->setSeparatorInset({0, 15, 0, 15});
    button->setSelectedIndex(button->indexOfReportType(screen.reportType()));
    button->reloadData();
    button->setViewController(screen.self<ReportViewController>());
    // Measured after reloadData, which refreshes the title, so the size fits the text of the
    // selected report.
    button->sizeToFit();
    screen.navigationItem()->setTitleView(button);
    return button;
}

int64_t ReportTypeButton::indexOfReportType(ReportType type) const {
    for (size_t i = 0; i < reportList_.size(); ++i) {
        if (reportList_[i] == type) {
            return static_cast<int64_t>(i);
        }
    }
    return ReportCatalogue::kNotFound;
}

std::string ReportTypeButton::titleOfReportType(ReportType type) const {
    return ReportCatalogue::titleOfReportType(type);
}

std::optional<std::string> ReportTypeButton::viewControllerIDForReportType(ReportType type) const {
    return ReportCatalogue::viewControllerIDForReportType(type);
}

ui::TableViewCellPtr ReportTypeButton::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& path) {
    auto cell = DropDownButton::tableViewCellForRowAtIndexPath(table, path);
    // Rows outside the list keep the base cell as it is. The name is built from the type's stored
    // value, not the row, so reordering the catalogue leaves it unchanged.
    if (cell && path.row >= 0 && path.row < static_cast<int64_t>(reportList_.size())) {
        cell->setAccessibilityIdentifier(std::string(kAccessibilityIdentifier) + ".row." +
                                         std::to_string(storedValue(reportList_[static_cast<size_t>(path.row)])));
    }
    return cell;
}

int64_t ReportTypeButton::numberOfItemsInDropDownButton(DropDownButton&) {
    return static_cast<int64_t>(reportList_.size());
}

std::string ReportTypeButton::dropDownButtonTitleForItemAtIndex(DropDownButton&, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(reportList_.size())) {
        return {};
    }
    return titleOfReportType(reportList_[static_cast<size_t>(index)]);
}

cg::ImagePtr ReportTypeButton::dropDownButtonImageForItemAtIndex(DropDownButton&, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(reportList_.size())) {
        return nullptr;
    }
    const ReportType type = reportList_[static_cast<size_t>(index)];
    if (type != ReportType::Transactions && type != ReportType::PlannedTransactions) {
        return nullptr;
    }
    auto picture = cg::Image::imageNamed(kTransactionsPicture);
    // Template rendering drops the picture's own colours and draws its shape in the tint colour.
    return picture ? picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                   : nullptr;
}

void ReportTypeButton::dropDownButtonSelectedIndexChanged(DropDownButton&) {
    auto presenter = viewController();
    if (presenter) {
        // Comes before the early returns, so the fade goes even when the choice opens nothing.
        UIViewControllerOrvane::setFadeView(*presenter, false);
    }
    const int64_t index = selectedIndex();
    if (index < 0 || index >= static_cast<int64_t>(reportList_.size())) {
        return;
    }
    const ReportType type = reportList_[static_cast<size_t>(index)];
    const ReportCatalogue::Entry* entry = ReportCatalogue::entryForType(type);
    auto screen = entry ? ControllerRegistry::instantiate(entry->identifier) : nullptr;
    auto navigation = navigationController();
    if (!screen || !navigation) {
        // Nothing opens: the title goes back to the report still shown.
        if (auto report = std::dynamic_pointer_cast<ReportViewController>(presenter)) {
            // The selection has already moved to the refused row, so it is worked out again from
            // the type of the presenting screen.
            setSelectedIndex(indexOfReportType(report->reportType()));
            updateTitle();
        }
        return;
    }
    // A screen exists only if an entry was found, so entry is not null here. Types that share a
    // screen class, such as Transactions and PlannedTransactions, can be told apart only by the
    // type set here, before the screen is shown.
    if (auto report = std::dynamic_pointer_cast<ReportViewController>(screen);
        report && entry->setsReportType) {
        report->setReportType(type);
    }
    ReportScreensHooks::openReport(type, ReportScreensHooks::kReportsTabSource);
    // The button lives in the old root's title, and that root leaves the stack here. The local
    // presenter pointer keeps the old root until this callback returns.
    navigation->popToRootViewControllerAnimated(false);
    navigation->setViewControllers({screen}, false);
}

}  // namespace orv
