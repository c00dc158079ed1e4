#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/kit/uikit/controllers/OVPresentableViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

class Balance;
class OBCommonProvidersLogic;
class OBTransaction;
class OVOBDuplicateTransactionsViewModel;

// The screen of the duplicates list: its table is updated as a whole
// (baseViewModelUIDelegateUpdateTable) or by row indexes
// (baseViewModelUIDelegateUpdateTableRows, ascending), alerts come through the same delegate.
class OVOBDuplicateTransactionsViewModelViewDelegate : public BaseViewModelUIDelegate {};

class OVOBDuplicateTransactionsViewModelCoordinatorDelegate {
public:
    virtual ~OVOBDuplicateTransactionsViewModelCoordinatorDelegate() = default;
    // An entry was chosen; its ledger transaction already carries the listed account.
    virtual void obDuplicateTransactionsViewModelDidSelectTransaction(
        OVOBDuplicateTransactionsViewModel& viewModel,
        const std::shared_ptr<OBTransaction>& transaction) = 0;
};

// The bank transactions the provider flagged as duplicates for one ledger account, loaded page
// by page through the router. Rows: the entries in page order, then one extra row while a page
// loads (a spinner) or while another page can be asked for ("NextButtonTitle"). An entry the
// transaction editor unflagged ("OVDuplicateTransactionChangedNotification") leaves the list.
//
// Main thread only: a page's answer, on whatever thread the provider gives it, is handed to the
// main queue before the list or the paging fields change. A failed page clears the loading flag
// and offers the next-page row again with the state it was asked with (also for the first page),
// so the user can ask for it once more.
class OVOBDuplicateTransactionsViewModel
    : public OVViewModel,
      public OVTablePresentableViewModelProtocol,
      public std::enable_shared_from_this<OVOBDuplicateTransactionsViewModel> {
public:
    using IterableStatePtr = OBBankProviderProtocol::IterableStatePtr;

    static std::shared_ptr<OVOBDuplicateTransactionsViewModel> create(
        std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic,
        std::shared_ptr<Balance> balance);
    ~OVOBDuplicateTransactionsViewModel() override;

    bool isLoading() const { return isLoading_; }
    // Another page can be asked for: the provider gave a state for it, or the last page failed.
    bool canLoadMoreItems() const { return iterableState_ != nullptr || pageFailed_; }

    std::shared_ptr<OVOBDuplicateTransactionsViewModelViewDelegate> viewDelegate() const {
        return viewDelegate_.lock();
    }
    void setViewDelegate(std::weak_ptr<OVOBDuplicateTransactionsViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVOBDuplicateTransactionsViewModelCoordinatorDelegate> coordinatorDelegate()
        const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(
        std::weak_ptr<OVOBDuplicateTransactionsViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    const std::shared_ptr<OBCommonProvidersLogic>& obCommonProvidersLogic() const {
        return obCommonProvidersLogic_;
    }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    // None until start().
    const std::optional<std::vector<std::shared_ptr<OBTransaction>>>& dataArray() const {
        return dataArray_;
    }
    const IterableStatePtr& iterableState() const { return iterableState_; }
    // The amount column every entry row shares: the widest loaded amount, with its decimals
    // (the rows always show them); 0 before any entry.
    double sumColumnWidth() const { return sumColumnWidth_; }

    // The first page, once: later calls do nothing.
    void start();
    void loadDataWithIterableState(const IterableStatePtr& state);

    int64_t numberOfSections() const override { return 1; }
    int64_t numberOfRowsInSection(int64_t section) override;
    // An OVBillsTableCellViewModel for an entry, an OVActivityCellViewModel for the loading row,
    // an OVCellViewModel titled "NextButtonTitle" for the next-page row; none past the rows.
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(
        const ui::IndexPath& indexPath) override;
    bool hasHeaderInSection(int64_t) const { return false; }
    bool hasFooterInSection(int64_t) const { return false; }
    void didSelectRowAtIndexPath(const ui::IndexPath& indexPath);
    void handleDuplicatesChangedNotification(const fnd::Notification& notification);

    OVOBDuplicateTransactionsViewModel(std::shared_ptr<OBCommonProvidersLogic> logic,
                                       std::shared_ptr<Balance> balance);

private:
    // Measures the loaded amounts again; true when the column grew.
    bool measureSumColumn();
    void pageLoaded(int64_t shownEntries,
                    const std::optional<OBBankProviderProtocol::TransactionList>& page,
                    const IterableStatePtr& next, const std::optional<fnd::Error>& error);

    std::weak_ptr<OVOBDuplicateTransactionsViewModelViewDelegate> viewDelegate_;
    std::weak_ptr<OVOBDuplicateTransactionsViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic_;
    std::shared_ptr<Balance> balance_;
    std::optional<std::vector<std::shared_ptr<OBTransaction>>> dataArray_;
    IterableStatePtr iterableState_;
    bool isLoading_ = false;
    bool pageFailed_ = false;
    double sumColumnWidth_ = 0;
    fnd::NotificationObserverToken observer_;
};

}  // namespace orv
