/*
 * Loads an account's flagged duplicates page by page and describes them as table rows, with one
 * extra row at the end for loading or asking for more. Each load first shows the spinner row, then
 * asks the router, and the answer is brought to the main queue, where the list, the paging state
 * and the column width change before the screen is told. The screen reads the row count back
 * during that call, so state has to be changed first and announced second. Chosen entries go to
 * the coordinator, and a change notification takes an entry out of the list.
 */
#include "app/features/banking/matching/OVOBDuplicateTransactionsViewModel.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

std::shared_ptr<OVOBDuplicateTransactionsViewModel> OVOBDuplicateTransactionsViewModel::create(
    std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic,
    std::shared_ptr<Balance> balance) {
    // The observer needs a weak pointer to the finished object, which a constructor cannot supply,
    // so it is added here. A model built directly through the constructor gets no observer.
    auto model = std::make_shared<OVOBDuplicateTransactionsViewModel>(
        std::move(obCommonProvidersLogic), std::move(balance));
    // A strong capture would let the notification center keep the model alive, and the destructor
    // that removes the observer would never run.
    std::weak_ptr<OVOBDuplicateTransactionsViewModel> weak = model;
    // The editor posts on the main thread; a post from elsewhere is moved there.
    model->observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
        notifications::kOVDuplicateTransactionChangedNotification,
        [weak](const fnd::Notification& notification) {
            // The notification is copied into the closure because the reference may be gone by the
            // time the main queue runs it.
            auto handle = [weak, notification] {
                if (auto self = weak.lock()) {
                    self->handleDuplicatesChangedNotification(notification);
                }
            };
            if (fnd::isMainThread()) {
                handle();
            } else {
                fnd::DispatchQueue::main().async(handle);
            }
        });
    return model;
}

OVOBDuplicateTransactionsViewModel::OVOBDuplicateTransactionsViewModel(
    std::shared_ptr<OBCommonProvidersLogic> logic, std::shared_ptr<Balance> balance)
    : obCommonProvidersLogic_(std::move(logic)), balance_(std::move(balance)) {}

OVOBDuplicateTransactionsViewModel::~OVOBDuplicateTransactionsViewModel() {
    if (observer_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(observer_);
    }
}

void OVOBDuplicateTransactionsViewModel::start() {
    // The list itself marks that loading has begun: it has no value before the first start and an
    // empty one right after it.
    if (dataArray_) {
        return;
    }
    dataArray_.emplace();
    loadDataWithIterableState(nullptr);
}

void OVOBDuplicateTransactionsViewModel::loadDataWithIterableState(const IterableStatePtr& state) {
    if (!dataArray_) {
        dataArray_.emplace();
    }
    // Set before the screen is told, since the table then asks for the row count and must find the
    // extra row. Clearing the failure flag means only this page's outcome decides whether a retry
    // is offered.
    isLoading_ = true;
    pageFailed_ = false;
    // Rows count from 0, so the number of entries is also the index of the extra row: with 20
    // entries, row 20 turns from the next-page row into the spinner.
    const auto shown = int64_t(dataArray_->size());
    if (auto screen = viewDelegate()) {
        screen->baseViewModelUIDelegateUpdateTableRows({shown});
    }
    if (!obCommonProvidersLogic_) {
        return;
    }
    // Closing the screen may free the model while a page is under way; the weak pointer lets the
    // late answer be dropped.
    std::weak_ptr<OVOBDuplicateTransactionsViewModel> weak = weak_from_this();
    obCommonProvidersLogic_->loadDuplicateTransactionsForBalance(
        balance_, state,
        [weak, shown, state](const std::optional<OBBankProviderProtocol::TransactionList>& page,
                             const IterableStatePtr& next, const std::optional<fnd::Error>& error) {
            // The list and the paging fields change on the main queue only, where the table
            // reads them.
            fnd::DispatchQueue::main().async([weak, shown, state, page, next, error] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                if (error) {
                    // The state the failed page was asked with stays for the next try.
                    self->iterableState_ = state;
                }
                self->pageLoaded(shown, page, next, error);
            });
        });
}

void OVOBDuplicateTransactionsViewModel::pageLoaded(
    int64_t shownEntries, const std::optional<OBBankProviderProtocol::TransactionList>& page,
    const IterableStatePtr& next, const std::optional<fnd::Error>& error) {
    isLoading_ = false;
    auto screen = viewDelegate();
    if (error) {
        // Makes canLoadMoreItems() true even when the state is null, as after a failed first page.
        // Choosing the row then passes null again, which asks for the first page once more.
        pageFailed_ = true;
        if (screen) {
            // The spinner row becomes the next-page row again.
            screen->baseViewModelUIDelegateUpdateTableRows({shownEntries});
            screen->baseViewModelUIDelegateShowAlert(
                OVAlertModel::infoAlertWithTitle(std::nullopt, error->localizedDescription()));
        }
        return;
    }
    if (page) {
        for (const auto& entry : *page) {
            // Null entries are left out here, and the rest of the class relies on it: measuring,
            // building rows and matching ids all dereference entries unchecked.
            if (entry) {
                dataArray_->push_back(entry);
            }
        }
    }
    // A null state means no further page. It is stored before the rows are worked out because
    // canLoadMoreItems() reads it.
    iterableState_ = next;
    const bool wider = measureSumColumn();
    if (!screen) {
        return;
    }
    const auto count = int64_t(dataArray_->size());
    // Each row model takes the column width when it is made, so rows already on screen keep the
    // old width until they are built again. When only the spinner was showing there are none, and
    // the row update below will do.
    if (count == 0 || (wider && shownEntries > 0)) {
        // Nothing to show, or the rows shown already need the wider amount column too.
        screen->baseViewModelUIDelegateUpdateTable();
        return;
    }
    std::vector<int64_t> rows;
    // With 20 entries shown, 5 more loaded and another page to come, this names rows 20 to 24 and
    // then 25 for the next-page row. The table held 21 rows, so it reloads row 20, the old
    // spinner, and inserts 21 to 25, ending at 26.
    for (int64_t index = shownEntries; index < count; ++index) {
        rows.push_back(index);
    }
    if (canLoadMoreItems()) {
        rows.push_back(count);
    }
    if (rows.empty()) {
        // A last page without entries: only the extra row leaves, which no index names.
        screen->baseViewModelUIDelegateUpdateTable();
        return;
    }
    screen->baseViewModelUIDelegateUpdateTableRows(rows);
}

// Measures the whole list again, not just the new page. Widths are rounded up: if 62 is stored and
// the widest amount now needs 70.4, the column becomes 71 and the result is true. Entries without
// a ledger transaction are not measured, and with none to measure the width is 0.
bool OVOBDuplicateTransactionsViewModel::measureSumColumn() {
    std::vector<std::shared_ptr<Transaction>> shown;
    shown.reserve(dataArray_ ? dataArray_->size() : 0);
    if (dataArray_) {
        for (const auto& entry : *dataArray_) {
            if (entry->transaction()) {
                shown.push_back(entry->transaction());
            }
        }
    }
    const double width =
        shown.empty() ? 0 : std::ceil(BillsTableViewCell::maxDisplayedSumForArray(shown, true));
    const bool grew = width > sumColumnWidth_;
    sumColumnWidth_ = width;
    return grew;
}

int64_t OVOBDuplicateTransactionsViewModel::numberOfRowsInSection(int64_t section) {
    if (section != 0 || !dataArray_) {
        return 0;
    }
    const auto entries = int64_t(dataArray_->size());
    // Loading and having another page share a single extra row, so 20 entries give 21 rows in
    // either case and 20 when neither holds.
    return entries + ((isLoading_ || canLoadMoreItems()) ? 1 : 0);
}

std::shared_ptr<OVViewModelProtocol> OVOBDuplicateTransactionsViewModel::viewModelForRowAtIndexPath(
    const ui::IndexPath& indexPath) {
    if (indexPath.section != 0 || !dataArray_ || indexPath.row < 0) {
        return nullptr;
    }
    const auto entries = int64_t(dataArray_->size());
    if (indexPath.row < entries) {
        const auto& entry = (*dataArray_)[size_t(indexPath.row)];
        auto row = std::make_shared<OVBillsTableCellViewModel>();
        row->transaction = entry->transaction();
        row->balance = balance_;
        row->isImported = true;
        row->canSelectCategory = false;
        row->sumColumnWidth = sumColumnWidth_;
        return row;
    }
    // Loading is tested before the next page because both can be true: the stored state stays in
    // place while the page it asks for is loading.
    if (indexPath.row == entries && isLoading_) {
        return std::make_shared<OVActivityCellViewModel>();
    }
    if (indexPath.row == entries && canLoadMoreItems()) {
        auto row = std::make_shared<OVCellViewModel>();
        row->setTitle(LocalizationServiceFacade::localizedStringForKey("NextButtonTitle"));
        return row;
    }
    return nullptr;
}

void OVOBDuplicateTransactionsViewModel::didSelectRowAtIndexPath(const ui::IndexPath& indexPath) {
    if (indexPath.section != 0 || !dataArray_ || indexPath.row < 0) {
        return;
    }
    const auto entries = int64_t(dataArray_->size());
    if (indexPath.row < entries) {
        // Held as a shared pointer of its own, so the entry stays valid even if the list changes
        // while the coordinator handles it.
        const auto entry = (*dataArray_)[size_t(indexPath.row)];
        if (const auto& transaction = entry->transaction()) {
            // Done before the coordinator is called, as the editor is opened on this same ledger
            // transaction.
            transaction->setCashFlow(balance_);
        }
        if (auto flow = coordinatorDelegate()) {
            flow->obDuplicateTransactionsViewModelDidSelectTransaction(*this, entry);
        }
        return;
    }
    // The loading check keeps a tap on the spinner row from asking for the same page twice.
    if (indexPath.row == entries && !isLoading_ && canLoadMoreItems()) {
        loadDataWithIterableState(iterableState_);
    }
}

void OVOBDuplicateTransactionsViewModel::handleDuplicatesChangedNotification(
    const fnd::Notification& notification) {
    const auto changed = notification.userInfo.objectForKey<OBTransaction>("object");
    if (!changed || !dataArray_) {
        return;
    }
    // The very entry the editor was opened on, or the same provider transaction read again.
    const auto idOf = [](const OBTransaction& entry) {
        return entry.transaction() ? entry.transaction()->obTransactionId() : std::string();
    };
    const std::string changedId = idOf(*changed);
    const auto found = std::find_if(dataArray_->begin(), dataArray_->end(), [&](const auto& entry) {
        // An empty id matches by object only; otherwise any two entries without an id would count
        // as the same transaction.
        return entry == changed || (!changedId.empty() && idOf(*entry) == changedId);
    });
    if (found == dataArray_->end()) {
        return;
    }
    // Taken before the erase, which invalidates the iterator. It is the position the table still
    // shows the entry at.
    const auto index = int64_t(found - dataArray_->begin());
    dataArray_->erase(found);
    auto screen = viewDelegate();
    if (!screen) {
        return;
    }
    // Decided by entries, not rows: when the last entry leaves, the table is reloaded even if a
    // spinner or next-page row remains.
    if (dataArray_->empty()) {
        screen->baseViewModelUIDelegateUpdateTable();
    } else {
        screen->baseViewModelUIDelegateUpdateTableRows({index});
    }
}

}  // namespace orv
