/*
 * Declares a controller that is at once the table's data source and delegate and the listener of
 * its view model. Give it the view model before its view loads, because viewDidLoad() starts the
 * only load it asks for. References run one way: the controller owns the view model, which holds
 * its delegate weakly.
 */
#pragma once

#include <memory>

#include "app/features/excess/ExcessAutoTransactionsTableViewModel.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
// Forward declarations are enough here because the header only stores pointers to these classes;
// code that uses the buttons or the toolbar includes their headers.
class BarButtonItem;
class Toolbar;
}  // namespace ui

namespace orv {

// The list of excess automatic transactions: a table of rows the user selects, with a bottom
// toolbar holding the delete and select-all buttons. Its layout (the class-named
// "ExcessAutoTransactionsTableViewController") sets the outlets; the coordinator gives it its
// view model, of which it is the delegate. Accessibility identifiers: "excess.table",
// "excess.delete", "excess.selectAll", "excess.close".
class ExcessAutoTransactionsTableViewController
    : public ViewController,
      public ui::TableViewDataSource,
      public ui::TableViewDelegate,
      public ExcessAutoTransactionsTableViewModelDelegate {
public:
    static constexpr const char* kClassName = "ExcessAutoTransactionsTableViewController";
    // One fixed height for all rows, handed to the table during configuration.
    static constexpr double kRowHeight = 60;

    const std::shared_ptr<ExcessAutoTransactionsTableViewModel>& viewModel() const {
        return viewModel_;
    }
    // Only stores the pointer. It neither makes this controller the view model's delegate nor
    // starts a load, so setDelegate() has to be called separately or no results arrive here.
    void setViewModel(std::shared_ptr<ExcessAutoTransactionsTableViewModel> viewModel) {
        viewModel_ = std::move(viewModel);
    }

    // Outlets.
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    // The table and the toolbar are held weakly, so their getters return null before the layout
    // has set them or once the views are gone; callers must check.
    void setTableView(std::weak_ptr<ui::TableView> view) { tableView_ = std::move(view); }
    std::shared_ptr<ui::Toolbar> bottomToolBar() const { return bottomToolBar_.lock(); }
    void setBottomToolBar(std::weak_ptr<ui::Toolbar> bar) { bottomToolBar_ = std::move(bar); }
    const std::shared_ptr<ui::BarButtonItem>& deleteBarButton() const { return deleteBarButton_; }
    // Unlike the two views, the bar buttons are held by strong references.
    void setDeleteBarButton(std::shared_ptr<ui::BarButtonItem> item) {
        deleteBarButton_ = std::move(item);
    }
    const std::shared_ptr<ui::BarButtonItem>& selectAllBarButton() const {
        return selectAllBarButton_;
    }
    void setSelectAllBarButton(std::shared_ptr<ui::BarButtonItem> item) {
        selectAllBarButton_ = std::move(item);
    }

    void viewDidLoad() override;
    // The three configure steps are called from viewDidLoad() and rely on the outlets being set by
    // then.
    void configureNavigationItem();
    void configureTableView();
    void configureToolBar();

    // Actions.
    void pop();
    void close();
    // Goes through a confirmation, unlike the view model's method of the same name, which deletes
    // at once.
    void deleteSelected();
    void selectAll();

    // Table.
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;

    // View model.
    void viewModelDidLoadData(ExcessAutoTransactionsTableViewModel& viewModel) override;
    // Means that a deletion has ended, not that rows are gone: a failed backup or an empty
    // selection leads here as well.
    void viewModelDidDeleteTransactions(ExcessAutoTransactionsTableViewModel& viewModel) override;
    void viewModelSelectionDidChanged(ExcessAutoTransactionsTableViewModel& viewModel) override;
    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;

private:
    // To be called after any change to the list or the selection, since the buttons do not watch
    // the rows themselves.
    void updateButtons();

    std::shared_ptr<ExcessAutoTransactionsTableViewModel> viewModel_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::Toolbar> bottomToolBar_;
    std::shared_ptr<ui::BarButtonItem> deleteBarButton_;
    std::shared_ptr<ui::BarButtonItem> selectAllBarButton_;
};

}  // namespace orv
