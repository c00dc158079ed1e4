#pragma once

#include <memory>
#include <string>

#include "app/features/banking/matching/OVOBDuplicateTransactionsViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace orv {

// The provider's duplicates of one account ("DuplicateTransactionsTitle"): the flagged bank
// transactions as transaction rows ("duplicates.row.<n>"), then a spinner row while a page
// loads or a "NextButtonTitle" row ("duplicates.next") while another page can be asked for;
// "NoTransactionsTitle" at half strength when there are no rows. Made from the layout
// "OVOBDuplicateTransactions" (one table whose source and delegate the layout sets); the
// themed back item pops it. Its table follows the view model's row count at every update: the
// screen keeps the count it showed and turns each index the model hands over into an insert
// (past that count), a delete (when the model now has fewer rows) or a reload, in one batch.
// Main thread only.
class OVOBDuplicateTransactionsViewController : public BaseScreen,
                                                public ui::TableViewDataSource,
                                                public ui::TableViewDelegate,
                                                public OVOBDuplicateTransactionsViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVOBDuplicateTransactionsViewController";
    static constexpr const char* kLayoutName = "OVOBDuplicateTransactions";
    static constexpr const char* kRowIdentifierPrefix = "duplicates.row.";
    static constexpr const char* kNextIdentifier = "duplicates.next";
    static constexpr const char* kLoadingIdentifier = "duplicates.loading";
    static constexpr double kEmptyTextAlpha = 0.5;

    OVOBDuplicateTransactionsViewController() : BaseScreen(kLayoutName) {}
    std::string className() const override { return kClassName; }

    // Registers the layout and the screen under its class name; once, at start-up.
    static void registerLayout();
    static std::shared_ptr<OVOBDuplicateTransactionsViewController> instantiate();

    const std::shared_ptr<OVOBDuplicateTransactionsViewModel>& viewModel() const {
        return viewModel_;
    }
    void setViewModel(std::shared_ptr<OVOBDuplicateTransactionsViewModel> viewModel) {
        viewModel_ = std::move(viewModel);
    }

    // The layout's outlet.
    std::weak_ptr<ui::TableView> tableView;

    void viewDidLoad() override;
    void applyTheme() override;

    // OVOBDuplicateTransactionsViewModelViewDelegate
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void baseViewModelUIDelegateUpdateTable() override;
    void baseViewModelUIDelegateUpdateTableRows(const std::vector<int64_t>& rows) override;

    // ui::TableViewDataSource, ui::TableViewDelegate
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void relabel() override;

private:
    void showEmptyTextIfNeeded(int64_t rows);

    std::shared_ptr<OVOBDuplicateTransactionsViewModel> viewModel_;
    // The rows the table shows now, as it last asked for them or as the last batch left them.
    int64_t shownRows_ = 0;
};

}  // namespace orv
