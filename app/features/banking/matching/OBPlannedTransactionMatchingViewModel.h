#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/OVPresentableViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"

namespace fnd {
struct Error;
class OperationQueue;
}  // namespace fnd

namespace orv {

class OBPlannedTransactionMatchingProvider;
class OBPlannedTransactionMatchingViewModel;
class OVBarTitleViewModel;
class OVBillsTableCellViewModel;
class OVNoDataViewModel;
class OVProgressViewModel;
class OVSectionHeaderCellViewModel;
class Transaction;

// The list's state, a bit set: the two sections loading or loaded (one load a cycle, a refresh
// from the bank starts a new cycle), a search sent or applied.
enum OBPlannedTransactionMatchingState : uint64_t {
    OBPlannedTransactionMatchingStateLoading = 2,
    OBPlannedTransactionMatchingStateLoaded = 4,
    OBPlannedTransactionMatchingStateSearching = 8,
    OBPlannedTransactionMatchingStateSearchFinished = 16,
};

// What the matching list tells its screen.
class OBPlannedTransactionMatchingViewModelViewDelegate : public OVViewModelViewDelegate,
                                                          public OVAlertPresentableViewDelegate {
public:
    virtual void plannedTransactionMatchingViewModelDidUpdate(
        OBPlannedTransactionMatchingViewModel& viewModel) = 0;
};

// What the matching list tells the flow that shows it.
class OBPlannedTransactionMatchingViewModelCoordinatorDelegate
    : public OVViewModelCoordinatorDelegate {
public:
    virtual void plannedTransactionMatchingViewModelDidSelectTransaction(
        OBPlannedTransactionMatchingViewModel& viewModel,
        const std::shared_ptr<Transaction>& transaction) = 0;
    virtual void plannedTransactionMatchingViewModelDidCancel(
        OBPlannedTransactionMatchingViewModel& viewModel) = 0;
    virtual void plannedTransactionMatchingViewModelDidSkip(
        OBPlannedTransactionMatchingViewModel& viewModel) = 0;
    virtual void plannedTransactionMatchingViewModelDidSelectCheckOnlineBankingRequirements(
        OBPlannedTransactionMatchingViewModel& viewModel) = 0;
};

// The bank transactions offered to settle a planned transaction: the suggested ones, then the
// other ones that fit (each section left out when empty), a text search among them, and a
// refresh from the bank from the title when the plan touches exactly one online account. The
// two sections load once a cycle on the model's own serial queue; a search's rows are made on
// the provider's search queue; every field and flag changes on the main queue, where the model
// is used. Callbacks hold the model weakly and do nothing once it is gone.
class OBPlannedTransactionMatchingViewModel
    : public OVTablePresentableViewModelProtocol,
      public std::enable_shared_from_this<OBPlannedTransactionMatchingViewModel> {
public:
    using Row = std::shared_ptr<OVBillsTableCellViewModel>;
    using Sections = std::vector<std::vector<Row>>;

    static std::shared_ptr<OBPlannedTransactionMatchingViewModel> initWithProvider(
        std::shared_ptr<OBPlannedTransactionMatchingProvider> provider);
    ~OBPlannedTransactionMatchingViewModel() override;

    void setViewDelegate(std::weak_ptr<OBPlannedTransactionMatchingViewModelViewDelegate> d) {
        viewDelegate_ = std::move(d);
    }
    std::shared_ptr<OBPlannedTransactionMatchingViewModelViewDelegate> viewDelegate() const {
        return viewDelegate_.lock();
    }
    void setCoordinatorDelegate(
        std::weak_ptr<OBPlannedTransactionMatchingViewModelCoordinatorDelegate> d) {
        coordinatorDelegate_ = std::move(d);
    }

    const std::shared_ptr<OVBarTitleViewModel>& barTitleViewModel() const {
        return barTitleViewModel_;
    }
    const std::shared_ptr<OVProgressViewModel>& progressViewModel() const {
        return progressViewModel_;
    }
    const std::shared_ptr<OVNoDataViewModel>& noDataViewModel() const { return noDataViewModel_; }
    const std::string& searchText() const { return searchText_; }
    uint64_t currentState() const { return currentState_; }
    const std::shared_ptr<OBPlannedTransactionMatchingProvider>& provider() const {
        return provider_;
    }
    const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
    const Sections& sections() const { return sections_; }
    const std::string& searchResultSearchText() const { return searchResultSearchText_; }
    const std::vector<std::string>& searchResultSectionTitles() const {
        return searchResultSectionTitles_;
    }
    const Sections& searchResultSections() const { return searchResultSections_; }
    bool isLoading() const { return (currentState_ & OBPlannedTransactionMatchingStateLoading) != 0; }
    bool isSearching() const {
        return (currentState_ & OBPlannedTransactionMatchingStateSearching) != 0;
    }
    // A search text of at least one character, blanks included.
    bool showsSearchResult() const { return !searchText_.empty(); }
    // The serial queue the two sections load on.
    fnd::OperationQueue& loadDataQueue();

    // Loads the two sections unless they load or loaded in this cycle.
    void performFetchDataIfNeeded();
    void setSearchText(const std::string& text);
    // Skips the planned occurrence (a one-off plan is deleted), then tells the flow.
    void skip();
    void cancel();
    // The title's refresh: the spinner, then the flow runs the online-banking check.
    void updateOnlineBankingBalance();
    // The flow's check ended: false (cancelled) restores the refresh button; true loads the
    // bank's transactions and, on success, loads both sections anew and searches again.
    void checkOnlineBankingRequirementsCompleteWithResult(bool result, bool needsReselectAccounts);

    int64_t numberOfSections() const override;
    int64_t numberOfRowsInSection(int64_t section) override;
    std::shared_ptr<OVViewModelProtocol> viewModelForRowAtIndexPath(
        const ui::IndexPath& indexPath) override;
    bool hasHeaderInSection(int64_t section) const;
    std::shared_ptr<OVSectionHeaderCellViewModel> viewModelForHeaderInSection(
        int64_t section) const;
    void didSelectRowAtIndexPath(const ui::IndexPath& indexPath);

    explicit OBPlannedTransactionMatchingViewModel(
        std::shared_ptr<OBPlannedTransactionMatchingProvider> provider);

private:
    const Sections& currentSections() const;
    std::optional<std::string> currentTitleForHeaderInSection(int64_t section) const;
    void setCurrentState(uint64_t state);
    void performSearchWithText(const std::string& text);
    void resetSearchResult();
    void setAccessoryType(int64_t type);
    void notifyViewDelegate();
    void loadFromBankEnded(bool success, const std::optional<fnd::Error>& error);

    std::weak_ptr<OBPlannedTransactionMatchingViewModelViewDelegate> viewDelegate_;
    std::weak_ptr<OBPlannedTransactionMatchingViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::shared_ptr<OVBarTitleViewModel> barTitleViewModel_;
    std::shared_ptr<OVProgressViewModel> progressViewModel_;
    std::shared_ptr<OVNoDataViewModel> noDataViewModel_;
    std::string searchText_;
    uint64_t currentState_ = 0;
    std::shared_ptr<OBPlannedTransactionMatchingProvider> provider_;
    std::vector<std::string> sectionTitles_;
    Sections sections_;
    std::string searchResultSearchText_;
    std::vector<std::string> searchResultSectionTitles_;
    Sections searchResultSections_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
};

}  // namespace orv
