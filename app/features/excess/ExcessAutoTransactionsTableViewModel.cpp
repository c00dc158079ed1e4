/*
 * Holds the rows and their selection and moves the slow work off the main thread. A load or
 * deletion is one job on the worker queue that hops to the main queue and waits there, first to
 * raise the wait view, then to install the rows and tell the delegate. Between the two hops it
 * talks only to the service, so rows_ needs no lock. Deletion has two stages: a confirmation
 * sheet, then the job itself.
 */
#include "app/features/excess/ExcessAutoTransactionsTableViewModel.h"

#include <algorithm>
#include <optional>

#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/transactions/ExcessAutoTransactionsService.h"
#include "app/features/excess/ExcessAutoTransactionCellViewModel.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/IndexPath.h"

namespace orv {

namespace {

// A global queue is shared and sets no order between jobs, so a load and a deletion started close
// together may overlap.
fnd::DispatchQueue& workerQueue() {
    return fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::High);
}

}  // namespace

ExcessAutoTransactionsTableViewModel::ExcessAutoTransactionsTableViewModel(
    std::shared_ptr<ExcessAutoTransactionsService> service)
    : service_(std::move(service)) {}

void ExcessAutoTransactionsTableViewModel::setDelegate(
    const std::shared_ptr<ExcessAutoTransactionsTableViewModelDelegate>& delegate) {
    // One object fills both roles: the wait view is raised through the UI delegate and lowered
    // through the delegate, so the two must stay the same.
    delegate_ = delegate;
    setUiDelegate(delegate);
}

int64_t ExcessAutoTransactionsTableViewModel::numberOfRowsInSection(int64_t /*section*/) const {
    return static_cast<int64_t>(rows_.size());
}

std::shared_ptr<ExcessAutoTransactionCellViewModel>
ExcessAutoTransactionsTableViewModel::viewModelForRowAtIndexPath(
    const ui::IndexPath& indexPath) const {
    // An index outside the list gives null instead of reading past the end: with 2 rows, 0 and 1
    // are accepted, -1 and 2 are not.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(rows_.size())) {
        return nullptr;
    }
    return rows_[static_cast<size_t>(indexPath.row)];
}

void ExcessAutoTransactionsTableViewModel::didSelectRowAtIndexPath(const ui::IndexPath& indexPath) {
    if (auto row = viewModelForRowAtIndexPath(indexPath)) {
        row->setSelected(!row->isSelected());
    }
    // The delegate is told even if the index matched no row; it merely recomputes its buttons.
    if (auto listener = delegate()) {
        listener->viewModelSelectionDidChanged(*this);
    }
}

bool ExcessAutoTransactionsTableViewModel::canSelectAll() const {
    // True while at least one row is unselected, so it is false for an empty list as well as for a
    // fully selected one.
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const auto& row) { return !row->isSelected(); });
}

void ExcessAutoTransactionsTableViewModel::selectAll() {
    for (const auto& row : rows_) {
        row->setSelected(true);
    }
    if (auto listener = delegate()) {
        listener->viewModelSelectionDidChanged(*this);
    }
}

bool ExcessAutoTransactionsTableViewModel::canDeleteSelected() const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const auto& row) { return row->isSelected(); });
}

void ExcessAutoTransactionsTableViewModel::deleteSelectedTransactions() {
    auto alert =
        OVAlertModel::alertWithTitle(std::nullopt, std::nullopt, OVAlertModel::ActionSheet);
    // The sheet may stay open longer than the screen. With a weak reference its button then does
    // nothing, and the alert does not keep the view model alive.
    std::weak_ptr<ExcessAutoTransactionsTableViewModel> weak = weak_from_this();
    alert->addAction(
        OVAlertAction::actionWithTitle(InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
                                       OVAlertAction::Destructive, [weak](const OVAlertAction&) {
                                           if (auto self = weak.lock()) {
                                               self->deleteSelected();
                                           }
                                       }));
    alert->addAction(OVAlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    if (auto ui = uiDelegate()) {
        ui->baseViewModelUIDelegateShowAlert(alert);
    }
}

// Builds a fresh list without touching rows_, which is what lets the worker call it. Without a
// service the list is empty.
ExcessAutoTransactionsTableViewModel::Rows ExcessAutoTransactionsTableViewModel::rowsFromService(
    bool selected) const {
    Rows rows;
    if (!service_) {
        return rows;
    }
    for (const auto& transaction : service_->excessAutoTransactions()) {
        auto row = std::make_shared<ExcessAutoTransactionCellViewModel>(transaction);
        row->setSelected(selected);
        rows.push_back(std::move(row));
    }
    return rows;
}

void ExcessAutoTransactionsTableViewModel::loadDataFromServiceAndSetSelected(bool selected) {
    rows_ = rowsFromService(selected);
}

void ExcessAutoTransactionsTableViewModel::loadData() {
    // The job holds a strong reference, so the view model lives until the work has ended even if
    // the screen is closed meanwhile.
    auto self = shared_from_this();
    workerQueue().async([self] {
        // The hop is synchronous: the worker waits until the block has run. That puts the wait
        // view up before the query starts and makes capturing locals by reference valid.
        dispatchSyncOnMainQueue([&] {
            if (auto ui = self->uiDelegate()) {
                ui->baseViewModelUIDelegateStartActivity();
            }
        });
        Rows rows = self->rowsFromService(false);
        dispatchSyncOnMainQueue([&] {
            // The rows are replaced before the delegate is called, because it reloads the table
            // from them at once.
            self->rows_ = std::move(rows);
            if (auto listener = self->delegate()) {
                listener->baseViewModelUIDelegateStopActivity();
                listener->viewModelDidLoadData(*self);
            }
            // Comes last and does not depend on a delegate, so whoever waits for it finds the new
            // rows in place.
            self->didChanged();
        });
    });
}

void ExcessAutoTransactionsTableViewModel::deleteSelected() {
    auto self = shared_from_this();
    workerQueue().async([self] {
        std::vector<std::shared_ptr<Transaction>> selected;
        dispatchSyncOnMainQueue([&] {
            if (auto ui = self->uiDelegate()) {
                ui->baseViewModelUIDelegateStartActivity();
            }
            // The selection is read on the main thread, where taps change it, and copied. Taps
            // made after this point no longer affect what is deleted.
            for (const auto& row : self->rows_) {
                if (row->isSelected()) {
                    selected.push_back(row->transaction());
                }
            }
        });
        // Empty means no reload took place, which differs from a reload that found no rows. If
        // both of two rows are deleted it holds an empty list and the table is cleared; after a
        // failed backup it holds nothing and the old rows stay, still selected.
        std::optional<Rows> reloaded;
        if (!selected.empty() && self->service_) {
            // The callback fills a local variable that is read right after the call, so the
            // service has to run it before returning.
            self->service_->deleteExcessAutoTransactions(
                selected, [&] { reloaded = self->rowsFromService(false); });
        }
        dispatchSyncOnMainQueue([&] {
            if (reloaded) {
                self->rows_ = std::move(*reloaded);
            }
            // Reached on success, failure and empty selection alike, so the wait view is taken
            // down in each case.
            if (auto listener = self->delegate()) {
                listener->baseViewModelUIDelegateStopActivity();
                listener->viewModelDidDeleteTransactions(*self);
            }
            self->didChanged();
        });
    });
}

}  // namespace orv
