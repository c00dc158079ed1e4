#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace ui {
struct IndexPath;
}

namespace orv {

class ExcessAutoTransactionCellViewModel;
class ExcessAutoTransactionsService;
class ExcessAutoTransactionsTableViewModel;

// The screen of the list: it hears of loads, deletions and selection changes, and answers the
// view model's requests for the wait view and alerts (main thread).
class ExcessAutoTransactionsTableViewModelDelegate : public BaseViewModelUIDelegate {
public:
    virtual void viewModelDidLoadData(ExcessAutoTransactionsTableViewModel& viewModel) = 0;
    virtual void viewModelDidDeleteTransactions(
        ExcessAutoTransactionsTableViewModel& viewModel) = 0;
    virtual void viewModelSelectionDidChanged(ExcessAutoTransactionsTableViewModel& viewModel) = 0;
};

// The list of excess automatic transactions, its selection and the delete flow. Queries and
// deletions run on the high-priority global queue; the row list is replaced and read on the
// main thread only, and the delegate is told there once the list is in place; the change
// handler of the base runs after every load and deletion has ended.
class ExcessAutoTransactionsTableViewModel
    : public OVViewModel,
      public std::enable_shared_from_this<ExcessAutoTransactionsTableViewModel> {
public:
    using Rows = std::vector<std::shared_ptr<ExcessAutoTransactionCellViewModel>>;

    explicit ExcessAutoTransactionsTableViewModel(
        std::shared_ptr<ExcessAutoTransactionsService> service);

    const std::shared_ptr<ExcessAutoTransactionsService>& service() const { return service_; }
    const Rows& transactionModelViews() const { return rows_; }

    std::shared_ptr<ExcessAutoTransactionsTableViewModelDelegate> delegate() const {
        return delegate_.lock();
    }
    // The delegate is also the view model's UI delegate.
    void setDelegate(const std::shared_ptr<ExcessAutoTransactionsTableViewModelDelegate>& delegate);

    int64_t numberOfSections() const { return 1; }
    int64_t numberOfRowsInSection(int64_t section) const;
    std::shared_ptr<ExcessAutoTransactionCellViewModel> viewModelForRowAtIndexPath(
        const ui::IndexPath& indexPath) const;
    // Toggles the row's selection, then tells the delegate.
    void didSelectRowAtIndexPath(const ui::IndexPath& indexPath);
    bool canSelectAll() const;
    void selectAll();
    bool canDeleteSelected() const;
    // Asks for confirmation in an action sheet whose destructive button deletes.
    void deleteSelectedTransactions();
    // Deletes the selected rows' transactions after a silent backup, then reloads the list.
    void deleteSelected();
    // Loads the list on a worker, behind the wait view.
    void loadData();
    // Replaces the list with new rows of the service's transactions, each selected as asked;
    // tells nobody. Main thread.
    void loadDataFromServiceAndSetSelected(bool selected);

private:
    Rows rowsFromService(bool selected) const;

    std::shared_ptr<ExcessAutoTransactionsService> service_;
    Rows rows_;
    std::weak_ptr<ExcessAutoTransactionsTableViewModelDelegate> delegate_;
};

}  // namespace orv
