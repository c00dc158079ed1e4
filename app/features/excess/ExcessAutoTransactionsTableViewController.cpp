/*
 * Connects the table, the toolbar buttons and the navigation bar to the view model, and keeps no
 * list or selection of its own. Loading the view sets up these parts and then starts the load;
 * user actions go to the view model, whose delegate calls come back here to refresh the buttons
 * and, after a load or deletion, the table. Without a view model the table is empty and both
 * buttons are disabled.
 */
#include "app/features/excess/ExcessAutoTransactionsTableViewController.h"

#include "app/features/excess/ExcessAutoTransactionCellView.h"
#include "app/features/excess/ExcessAutoTransactionCellViewModel.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"

namespace orv {

void ExcessAutoTransactionsTableViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    configureNavigationItem();
    configureTableView();
    configureToolBar();
    // The load comes last: by then the table has its data source and cell layout, so the reload
    // that follows finds everything in place.
    if (viewModel_) {
        viewModel_->loadData();
    }
}

void ExcessAutoTransactionsTableViewController::configureNavigationItem() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("DuplicatesHeaderTitle"));
    if (selectAllBarButton_) {
        selectAllBarButton_->setTitle(InterfaceLanguage::localizedString("EditSelectAllMenuItem"));
    }
    auto navigation = navigationController();
    // A back item makes sense only with another screen below. Pushed second, the stack holds 2 and
    // the item is set; as the sole screen of a modal navigation controller it holds 1 and is left
    // without.
    if (navigation && navigation->viewControllers().size() > 1) {
        // The screen's navigation item keeps the button and its handler, so a strong reference
        // here would make a cycle and keep the screen alive.
        std::weak_ptr<ExcessAutoTransactionsTableViewController> weak =
            self<ExcessAutoTransactionsTableViewController>();
        navigationItem()->setLeftBarButtonItem(
            UIViewControllerOrvane::customBackNavigationItem(*this, [weak] {
                if (auto screen = weak.lock()) {
                    screen->pop();
                }
            }));
    }
}

void ExcessAutoTransactionsTableViewController::configureTableView() {
    auto table = tableView();
    if (!table) {
        return;
    }
    // The layout must be registered under the same identifier that the cell method dequeues with,
    // and before the first row is asked for.
    table->registerCellLayout(ExcessAutoTransactionCellView::nibName(),
                              ExcessAutoTransactionCellView::reuseIdentifier());
    table->setRowHeight(kRowHeight);
    table->setDataSource(self<ExcessAutoTransactionsTableViewController>());
    table->setDelegate(self<ExcessAutoTransactionsTableViewController>());
}

void ExcessAutoTransactionsTableViewController::configureToolBar() {
    if (auto bar = bottomToolBar()) {
        bar->setTintColor(UIColorOrvane::deleteButtonColor());
        // A single default-constructed pixel takes the place of the toolbar's standard background.
        bar->setBackgroundImage(cg::Image::imageWithPixels(1, 1, {cg::Pixel{}}),
                                ui::BarPosition::Any, ui::BarMetrics::Default);
        bar->setShadowImage(UIImageOrvane::barShadowImage(), ui::BarPosition::Any);
    }
    if (deleteBarButton_) {
        deleteBarButton_->setTitle(InterfaceLanguage::localizedString("DeleteShortButtonTitle"));
    }
    // Nothing is loaded at this point, so this disables both buttons until the first list arrives.
    updateButtons();
}

void ExcessAutoTransactionsTableViewController::pop() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void ExcessAutoTransactionsTableViewController::close() {
    dismissAnimated(true);
}

// Removes nothing by itself: the view model first asks for confirmation through
// baseViewModelUIDelegateShowAlert().
void ExcessAutoTransactionsTableViewController::deleteSelected() {
    if (viewModel_) {
        viewModel_->deleteSelectedTransactions();
    }
}

void ExcessAutoTransactionsTableViewController::selectAll() {
    if (viewModel_) {
        viewModel_->selectAll();
    }
}

// MARK: Table

int64_t ExcessAutoTransactionsTableViewController::numberOfSectionsInTableView(ui::TableView&) {
    return viewModel_ ? viewModel_->numberOfSections() : 0;
}

int64_t ExcessAutoTransactionsTableViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                                  int64_t section) {
    return viewModel_ ? viewModel_->numberOfRowsInSection(section) : 0;
}

ui::TableViewCellPtr ExcessAutoTransactionsTableViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The dequeued cell is returned even if it is of another class or there is no view model; it
    // is then merely left unconfigured.
    auto cell = table.dequeueReusableCellWithIdentifier(
        ExcessAutoTransactionCellView::reuseIdentifier(), indexPath);
    auto row = std::dynamic_pointer_cast<ExcessAutoTransactionCellView>(cell);
    if (row && viewModel_) {
        row->configureForViewModel(viewModel_->viewModelForRowAtIndexPath(indexPath));
    }
    return cell;
}

void ExcessAutoTransactionsTableViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The table's own highlight is dropped without animation because selection is kept in the
    // row's view model. It also leaves the row free to be tapped again, which toggles it back.
    table.deselectRowAtIndexPath(indexPath, false);
    if (viewModel_) {
        viewModel_->didSelectRowAtIndexPath(indexPath);
    }
}

// MARK: View model

void ExcessAutoTransactionsTableViewController::updateButtons() {
    // The outlets may be unset, so each button is checked by itself. Both states are worked out
    // afresh from the rows, so this can be called at any time on the main thread.
    if (selectAllBarButton_) {
        selectAllBarButton_->setEnabled(viewModel_ && viewModel_->canSelectAll());
    }
    if (deleteBarButton_) {
        deleteBarButton_->setEnabled(viewModel_ && viewModel_->canDeleteSelected());
    }
}

// The view model has already put the new list in place when it calls this, so the buttons and the
// row count agree.
void ExcessAutoTransactionsTableViewController::viewModelDidLoadData(
    ExcessAutoTransactionsTableViewModel&) {
    updateButtons();
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// Also arrives when the deletion removed nothing; the reload then shows the same rows with their
// selection.
void ExcessAutoTransactionsTableViewController::viewModelDidDeleteTransactions(
    ExcessAutoTransactionsTableViewModel&) {
    updateButtons();
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// The table is not reloaded here: the cells on screen change their mark themselves and stay the
// same objects.
void ExcessAutoTransactionsTableViewController::viewModelSelectionDidChanged(
    ExcessAutoTransactionsTableViewModel&) {
    updateButtons();
}

// The wait view and the alerts are left to the shared helper, which is given this controller as
// the screen to work on.
void ExcessAutoTransactionsTableViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void ExcessAutoTransactionsTableViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void ExcessAutoTransactionsTableViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

}  // namespace orv
