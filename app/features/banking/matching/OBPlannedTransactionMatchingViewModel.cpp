/*
 * Supplies the matching list with its rows, titles, wait view and no-data text, and carries the
 * user's actions to the coordinator. Suggested and other transactions are fetched on a serial
 * queue, searches go through the provider, and both store their results on the main queue. The
 * bits in currentState_, together with the search text, decide which wait or no-data model is set,
 * so results must be stored before the state is. A refresh runs in steps: the coordinator checks
 * the requirements and reports back, the provider loads from the bank, and success starts a new
 * fetch and repeats a current search.
 */
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewModel.h"

#include <cmath>

#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/domain/banking/router/OBPlannedTransactionMatchingProvider.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/tablekit/OVStateViewModels.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

// Type numbers for two separate view models: the progress types go to OVProgressViewModel and the
// no-data types to OVNoDataViewModel, so the value 1 in both groups does not clash.
constexpr int64_t kProgressWait = 1;
constexpr int64_t kProgressSearch = 3;
constexpr int64_t kNoDataNotFound = 1;
constexpr int64_t kNoDataNoTransactions = 2;
constexpr bool kRowsShowDecimalFractionPart = true;

using Rows = std::vector<OBPlannedTransactionMatchingViewModel::Row>;

// One row a transaction; every row of the list shares the amount column of the widest amount.
// The screen's rows always show the decimal part, so the column is measured with it: measured
// without it (the profile's setting off) a whole amount such as 50.00 would not fit.
Rows rowsOf(const OBPlannedTransactionMatchingProvider::TransactionList& transactions) {
    Rows rows;
    // With no transactions there is no amount to measure. Callers test for the empty result and
    // then add no section.
    if (transactions.empty()) {
        return rows;
    }
    // Rounded up so that a fraction of a point is not lost: a width of 61.2 becomes 62. The
    // suggested and other lists are measured separately, so their columns may differ.
    const double width = std::ceil(BillsTableViewCell::maxDisplayedSumForArray(
        transactions, kRowsShowDecimalFractionPart));
    rows.reserve(transactions.size());
    for (const auto& transaction : transactions) {
        auto row = std::make_shared<OVBillsTableCellViewModel>();
        row->transaction = transaction;
        row->isImported = true;
        row->canSelectCategory = false;
        row->sumColumnWidth = width;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string sectionTitle(const char* key) {
    return fnd::UnicodeString::uppercase(LocalizationServiceFacade::localizedStringForKey(key));
}

}  // namespace

// The refresh action needs a weak pointer to the model, which exists only once a shared pointer
// owns it, so the title is set here and not in the constructor. Without a provider or a single
// balance the title is the general page title, with no reload action.
std::shared_ptr<OBPlannedTransactionMatchingViewModel>
OBPlannedTransactionMatchingViewModel::initWithProvider(
    std::shared_ptr<OBPlannedTransactionMatchingProvider> provider) {
    auto model = std::make_shared<OBPlannedTransactionMatchingViewModel>(std::move(provider));
    const auto& single =
        model->provider_ ? model->provider_->singleOnlineBankingBalance() : nullptr;
    if (single) {
        // The model owns the title model, which is given this action; a strong pointer in it would
        // make a cycle and keep the model alive.
        std::weak_ptr<OBPlannedTransactionMatchingViewModel> weak = model;
        model->barTitleViewModel_ = OVBarTitleViewModel::initWithTitle(
            single->name(), BarTitleViewAccessoryType::reload, [weak] {
                if (auto alive = weak.lock()) {
                    alive->updateOnlineBankingBalance();
                }
            });
    } else {
        model->barTitleViewModel_ = OVBarTitleViewModel::viewModelWithTitle(
            LocalizationServiceFacade::localizedStringForKey("TransactionsPageTitle"));
    }
    return model;
}

OBPlannedTransactionMatchingViewModel::OBPlannedTransactionMatchingViewModel(
    std::shared_ptr<OBPlannedTransactionMatchingProvider> provider)
    : provider_(std::move(provider)) {}

OBPlannedTransactionMatchingViewModel::~OBPlannedTransactionMatchingViewModel() {
    // Null if nothing was ever loaded. A load already under way holds only a weak pointer to the
    // model and stops at its next check.
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

fnd::OperationQueue& OBPlannedTransactionMatchingViewModel::loadDataQueue() {
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make("OBPlannedTransactionMatchingViewModel");
        // Loads run one at a time, so when a refresh queues a second one, its result reaches the
        // main queue after the first and is the one that stays.
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

// MARK: Loading

void OBPlannedTransactionMatchingViewModel::performFetchDataIfNeeded() {
    // A load that is running or done is not repeated. To load again the state must first be reset,
    // as loadFromBankEnded does.
    if (currentState_ &
        (OBPlannedTransactionMatchingStateLoading | OBPlannedTransactionMatchingStateLoaded)) {
        return;
    }
    // The state is set and the view told before the work is queued, so the wait view shows from
    // the start.
    setCurrentState(currentState_ | OBPlannedTransactionMatchingStateLoading);
    notifyViewDelegate();
    std::weak_ptr<OBPlannedTransactionMatchingViewModel> weak = weak_from_this();
    // The block keeps its own hold on the provider, so the provider outlives a fetch even if the
    // model goes away meanwhile.
    auto provider = provider_;
    loadDataQueue().addOperationWithBlock([weak, provider] {
        if (weak.expired() || !provider) {
            return;
        }
        auto titles = std::make_shared<std::vector<std::string>>();
        auto sections = std::make_shared<Sections>();
        // An empty group adds neither title nor section, which keeps both lists in step: with no
        // suggestions, the other transactions become section 0 under their own title.
        if (auto rows = rowsOf(provider->fetchSuggestedTransactions()); !rows.empty()) {
            titles->push_back(sectionTitle("TransactionListSuggestedSectionTitle"));
            sections->push_back(std::move(rows));
        }
        // The model may have gone during the first fetch; the second is then spared.
        if (weak.expired()) {
            return;
        }
        if (auto rows = rowsOf(provider->fetchOtherTransactions()); !rows.empty()) {
            titles->push_back(sectionTitle("OtherCurrencyGroupTitle"));
            sections->push_back(std::move(rows));
        }
        // The model's fields are changed on the main queue, where the table reads them. The block
        // carries shared pointers, so the vectors themselves are moved and not copied.
        fnd::DispatchQueue::main().async([weak, titles, sections] {
            auto model = weak.lock();
            if (!model) {
                return;
            }
            model->sectionTitles_ = std::move(*titles);
            model->sections_ = std::move(*sections);
            // Runs after the sections are stored, because setCurrentState looks at them to decide
            // on the no-data text. The search bits are kept, so a search begun during the load
            // goes on.
            model->setCurrentState(
                (model->currentState_ & ~uint64_t(OBPlannedTransactionMatchingStateLoading)) |
                OBPlannedTransactionMatchingStateLoaded);
            model->notifyViewDelegate();
        });
    });
}

// MARK: Search

void OBPlannedTransactionMatchingViewModel::setSearchText(const std::string& text) {
    // Stored before the search starts, since setCurrentState reads it to choose between the search
    // views and the load views.
    searchText_ = text;
    performSearchWithText(text);
}

void OBPlannedTransactionMatchingViewModel::performSearchWithText(const std::string& text) {
    // Blanks at the ends do not count: "Water " is the same search as "Water", and blanks alone
    // reset the search.
    const std::string trimmed =
        fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
    if (trimmed.empty()) {
        resetSearchResult();
        notifyViewDelegate();
        return;
    }
    if (trimmed == searchResultSearchText_) {
        // The text already on screen: nothing to search again.
        if (provider_) {
            // Another search may still be running. With the result for "Water" shown, typing
            // "Waters" and deleting the s comes here, and the search for "Waters" is cancelled so
            // that it does not replace the rows.
            provider_->cancelSearchTransactions();
        }
        setCurrentState((currentState_ & ~uint64_t(OBPlannedTransactionMatchingStateSearching)) |
                        OBPlannedTransactionMatchingStateSearchFinished);
        notifyViewDelegate();
        return;
    }
    // An earlier search's finished bit may still be set beside this one; setCurrentState tests the
    // searching bit first, so the wait view wins.
    setCurrentState(currentState_ | OBPlannedTransactionMatchingStateSearching);
    notifyViewDelegate();
    if (!provider_) {
        return;
    }
    std::weak_ptr<OBPlannedTransactionMatchingViewModel> weak = weak_from_this();
    provider_->searchTransactionsWithText(
        trimmed, [weak, trimmed](const OBPlannedTransactionMatchingProvider::TransactionList& found) {
            if (weak.expired()) {
                return;
            }
            // The rows are made before the hop to the main queue, so measuring the amounts does
            // not hold up the screen.
            auto rows = std::make_shared<Rows>(rowsOf(found));
            fnd::DispatchQueue::main().async([weak, trimmed, rows] {
                auto model = weak.lock();
                if (!model) {
                    return;
                }
                // Set together with the rows and not when the search starts, so the shortcut for
                // an unchanged text matches only a result that has been stored.
                model->searchResultSearchText_ = trimmed;
                model->searchResultSectionTitles_.clear();
                model->searchResultSections_.clear();
                if (!rows->empty()) {
                    // One section without a title, so without a header.
                    model->searchResultSectionTitles_.push_back(std::string());
                    model->searchResultSections_.push_back(std::move(*rows));
                }
                model->setCurrentState(
                    (model->currentState_ &
                     ~uint64_t(OBPlannedTransactionMatchingStateSearching)) |
                    OBPlannedTransactionMatchingStateSearchFinished);
                model->notifyViewDelegate();
            });
        });
}

// Goes back to the loaded list, keeping the load bits. It does not tell the view; the caller does
// that afterwards.
void OBPlannedTransactionMatchingViewModel::resetSearchResult() {
    if (provider_) {
        provider_->cancelSearchTransactions();
    }
    searchResultSearchText_.clear();
    searchResultSectionTitles_.clear();
    searchResultSections_.clear();
    // Comes after the clearing, so that the wait or no-data model is chosen without the old
    // result.
    setCurrentState(currentState_ & ~uint64_t(OBPlannedTransactionMatchingStateSearching |
                                               OBPlannedTransactionMatchingStateSearchFinished));
}

// MARK: State

void OBPlannedTransactionMatchingViewModel::setCurrentState(uint64_t state) {
    currentState_ = state;
    // Both models are dropped and at most one is made again, so the wait view and the no-data text
    // are not shown together. The view is not told here; callers notify once their changes are
    // complete.
    progressViewModel_.reset();
    noDataViewModel_.reset();
    const bool hasSections = !currentSections().empty();
    // While there is a search text, the search alone decides: a load running at the same time
    // shows no wait view of its own, and an empty ledger no text of its own.
    if (!searchText_.empty()) {
        if (state & OBPlannedTransactionMatchingStateSearching) {
            progressViewModel_ = OVProgressViewModel::viewModelWithType(kProgressSearch);
        } else if ((state & OBPlannedTransactionMatchingStateSearchFinished) && !hasSections) {
            noDataViewModel_ = OVNoDataViewModel::viewModelWithType(kNoDataNotFound);
        }
        return;
    }
    if (state & OBPlannedTransactionMatchingStateLoading) {
        progressViewModel_ = OVProgressViewModel::viewModelWithType(kProgressWait);
    } else if ((state & OBPlannedTransactionMatchingStateLoaded) && !hasSections) {
        // Reached only when the load is done and left no sections; before that, an empty list
        // means nothing yet.
        noDataViewModel_ = OVNoDataViewModel::viewModelWithType(kNoDataNoTransactions);
    }
}

void OBPlannedTransactionMatchingViewModel::notifyViewDelegate() {
    if (auto delegate = viewDelegate_.lock()) {
        delegate->plannedTransactionMatchingViewModelDidUpdate(*this);
    }
}

// MARK: Actions

void OBPlannedTransactionMatchingViewModel::skip() {
    // The provider hears of the skip before the coordinator, which may close the screen in answer.
    if (provider_) {
        provider_->skipCombineTransactions();
    }
    if (auto delegate = coordinatorDelegate_.lock()) {
        delegate->plannedTransactionMatchingViewModelDidSkip(*this);
    }
}

// Unlike skip, this leaves the provider alone and only informs the coordinator.
void OBPlannedTransactionMatchingViewModel::cancel() {
    if (auto delegate = coordinatorDelegate_.lock()) {
        delegate->plannedTransactionMatchingViewModelDidCancel(*this);
    }
}

void OBPlannedTransactionMatchingViewModel::setAccessoryType(int64_t type) {
    if (barTitleViewModel_) {
        barTitleViewModel_->setAccessoryType(BarTitleViewAccessoryType(type));
    }
}

void OBPlannedTransactionMatchingViewModel::updateOnlineBankingBalance() {
    // First step of a refresh: the button turns into an activity sign, and nothing is loaded until
    // the coordinator answers through checkOnlineBankingRequirementsCompleteWithResult.
    setAccessoryType(int64_t(BarTitleViewAccessoryType::activity));
    notifyViewDelegate();
    if (auto delegate = coordinatorDelegate_.lock()) {
        delegate->plannedTransactionMatchingViewModelDidSelectCheckOnlineBankingRequirements(*this);
    }
}

void OBPlannedTransactionMatchingViewModel::checkOnlineBankingRequirementsCompleteWithResult(
    bool result, bool /*needsReselectAccounts*/) {
    std::weak_ptr<OBPlannedTransactionMatchingViewModel> weak = weak_from_this();
    // A failed check ends the refresh without an alert; the reload button comes back in a later
    // turn of the main queue.
    if (!result) {
        fnd::DispatchQueue::main().async([weak] {
            if (auto model = weak.lock()) {
                model->setAccessoryType(int64_t(BarTitleViewAccessoryType::reload));
                model->notifyViewDelegate();
            }
        });
        return;
    }
    if (!provider_) {
        // With no provider the refresh ends as a failure without an error, so the button returns
        // and no alert shows.
        loadFromBankEnded(false, std::nullopt);
        return;
    }
    provider_->loadTransactionsForOnlineBankingBalance(
        [weak](bool success, const std::optional<fnd::Error>& error) {
            fnd::DispatchQueue::main().async([weak, success, error] {
                if (auto model = weak.lock()) {
                    model->loadFromBankEnded(success, error);
                }
            });
        });
}

void OBPlannedTransactionMatchingViewModel::loadFromBankEnded(
    bool success, const std::optional<fnd::Error>& error) {
    // An alert needs both a failure and an error; a failure without one only brings the button
    // back.
    if (error && !success) {
        if (auto delegate = viewDelegate_.lock()) {
            delegate->viewModelPresentAlert(*this, OVAlertModel::errorAlertWithError(*error));
        }
    }
    // Done for success and failure alike, so the user can start another refresh.
    setAccessoryType(int64_t(BarTitleViewAccessoryType::reload));
    notifyViewDelegate();
    if (!success) {
        return;
    }
    // Clears the loaded bit, which would otherwise make performFetchDataIfNeeded return at once.
    // The old sections stay in place until the new ones land.
    setCurrentState(0);
    performFetchDataIfNeeded();
    if (!searchText_.empty()) {
        // The results shown are of the ledger before the load: forget whose text they were, so
        // that the same text is searched again rather than only marked finished.
        searchResultSearchText_.clear();
        performSearchWithText(searchText_);
    }
}

// MARK: Table

const OBPlannedTransactionMatchingViewModel::Sections&
OBPlannedTransactionMatchingViewModel::currentSections() const {
    // Section counts, row counts and row models are all read through this choice, so they describe
    // the same list.
    return showsSearchResult() ? searchResultSections_ : sections_;
}

std::optional<std::string> OBPlannedTransactionMatchingViewModel::currentTitleForHeaderInSection(
    int64_t section) const {
    // Uses the same test as currentSections, so a section's index finds its own title. An index
    // past the end, such as 2 with two titles, gives no title.
    const auto& titles = showsSearchResult() ? searchResultSectionTitles_ : sectionTitles_;
    if (section < 0 || size_t(section) >= titles.size()) {
        return std::nullopt;
    }
    return titles[size_t(section)];
}

int64_t OBPlannedTransactionMatchingViewModel::numberOfSections() const {
    return int64_t(currentSections().size());
}

int64_t OBPlannedTransactionMatchingViewModel::numberOfRowsInSection(int64_t section) {
    const auto& all = currentSections();
    if (section < 0 || size_t(section) >= all.size()) {
        return 0;
    }
    return int64_t(all[size_t(section)].size());
}

std::shared_ptr<OVViewModelProtocol> OBPlannedTransactionMatchingViewModel::viewModelForRowAtIndexPath(
    const ui::IndexPath& indexPath) {
    const auto& all = currentSections();
    // An index path outside the current list gives null, which didSelectRowAtIndexPath takes as no
    // row.
    if (indexPath.section < 0 || size_t(indexPath.section) >= all.size()) {
        return nullptr;
    }
    const auto& rows = all[size_t(indexPath.section)];
    if (indexPath.row < 0 || size_t(indexPath.row) >= rows.size()) {
        return nullptr;
    }
    return rows[size_t(indexPath.row)];
}

bool OBPlannedTransactionMatchingViewModel::hasHeaderInSection(int64_t section) const {
    const auto title = currentTitleForHeaderInSection(section);
    // A search result has a section with an empty title, so the title's presence alone is not
    // enough for a header.
    return title && !title->empty();
}

std::shared_ptr<OVSectionHeaderCellViewModel>
OBPlannedTransactionMatchingViewModel::viewModelForHeaderInSection(int64_t section) const {
    // A section without a title still gets a model, with empty text; whether a header belongs
    // there is answered by hasHeaderInSection.
    auto header = std::make_shared<OVSectionHeaderCellViewModel>();
    header->setTitle(currentTitleForHeaderInSection(section).value_or(std::string()));
    return header;
}

void OBPlannedTransactionMatchingViewModel::didSelectRowAtIndexPath(const ui::IndexPath& indexPath) {
    auto delegate = coordinatorDelegate_.lock();
    if (!delegate) {
        return;
    }
    auto row = std::dynamic_pointer_cast<OVBillsTableCellViewModel>(
        viewModelForRowAtIndexPath(indexPath));
    // The cast gives null for a missing row, so a tap on a path no longer in the list is dropped;
    // otherwise the coordinator gets the transaction that rowsOf put in the row.
    if (row && row->transaction) {
        delegate->plannedTransactionMatchingViewModelDidSelectTransaction(*this, row->transaction);
    }
}

}  // namespace orv
