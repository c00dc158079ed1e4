/*
 * Turns stored debt-report settings into one filter object and replaces that object whenever its
 * inputs change. The setters write to the settings and never touch the filter; the change comes
 * back as a notification, which runs reloadData, and that hands a new filter to setReportFilter.
 * Callbacks hold the controller weakly, so a pending one does nothing once it is gone. Ledger
 * registration is dropped at the start of a rebuild and taken up again if the new period needs it.
 */
#include "app/features/reports/DebtBalanceReportFilterController.h"

#include <algorithm>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Environment.h"

namespace orv {
namespace {

// These two stored kinds are resolved in reloadData, while other numbers go to BDateRange as they
// are. The values live in saved settings, so changing one would give existing choices a new
// meaning.
constexpr int64_t kAllPeriod = 15;
constexpr int64_t kCustomPeriod = 0;

// Compares by primary key, so two objects for the same account count as equal. Order and length
// matter: accounts A, B differ from B, A. A null entry equals only another null.
bool sameAccounts(const DebtBalanceReportFilterController::Accounts& a,
                  const DebtBalanceReportFilterController::Accounts& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x && y ? x->primaryKey() == y->primaryKey() : x == y;
    });
}

}  // namespace

std::shared_ptr<DebtBalanceReportFilterController>
DebtBalanceReportFilterController::initWithProvider(std::shared_ptr<DatabaseProvider> provider) {
    // The private constructor rules out make_shared. Registration and the first rebuild wait until
    // a shared_ptr owns the object, because weak_from_this is empty before that.
    std::shared_ptr<DebtBalanceReportFilterController> controller(
        new DebtBalanceReportFilterController(std::move(provider)));
    // A strong capture would let the observer keep the controller alive, and the destructor that
    // removes the observer would never run.
    std::weak_ptr<DebtBalanceReportFilterController> weak = controller;
    // A setting may change on any thread; the filter is read on the main thread, so it is
    // rebuilt there.
    controller->filterObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        BaseSettingsHandler::kReportFilterUpdateNotification, [weak](const fnd::Notification&) {
            auto rebuild = [weak] {
                if (auto alive = weak.lock()) {
                    alive->reloadData();
                }
            };
            if (fnd::isMainThread()) {
                rebuild();
            } else {
                fnd::DispatchQueue::main().async(rebuild);
            }
        });
    // No filter exists yet, so setReportFilter stores this one silently.
    controller->reloadData();
    return controller;
}

DebtBalanceReportFilterController::DebtBalanceReportFilterController(
    std::shared_ptr<DatabaseProvider> provider)
    : provider_(std::move(provider)), ledgerTarget_(std::make_shared<fnd::Object>()) {}

DebtBalanceReportFilterController::~DebtBalanceReportFilterController() {
    if (filterObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(filterObserver_);
    }
    stopObservingLedger();
}

// Gives null without a provider or when its handler is of another type. Callers then do nothing or
// answer with a fallback.
std::shared_ptr<ReportFilterSettings> DebtBalanceReportFilterController::settings() const {
    return provider_ ? std::dynamic_pointer_cast<ReportFilterSettings>(provider_->settingsHandler())
                     : nullptr;
}

// Works on the logic objects remembered from the last rebuild and skips those that are gone, so it
// can also run when nothing was registered.
void DebtBalanceReportFilterController::stopObservingLedger() {
    if (auto logic = balanceLogic_.lock()) {
        logic->removeTarget(ledgerTarget_);
    }
    if (auto logic = transactionLogic_.lock()) {
        logic->removeTarget(ledgerTarget_);
    }
    observingLedger_ = false;
}

void DebtBalanceReportFilterController::observeLedger() {
    std::weak_ptr<DebtBalanceReportFilterController> weak = weak_from_this();
    auto rebuild = [weak] {
        if (auto alive = weak.lock()) {
            alive->reloadData();
        }
    };
    if (auto logic = balanceLogic_.lock()) {
        logic->addTarget(ledgerTarget_, rebuild);
    }
    if (auto logic = transactionLogic_.lock()) {
        logic->addTarget(ledgerTarget_, rebuild);
    }
    observingLedger_ = true;
}

void DebtBalanceReportFilterController::setReportFilter(
    std::shared_ptr<DebtBalanceReportFilter> filter) {
    // Both flags must be read before the move replaces the old pointer. The comparison is by
    // object, not by content.
    const bool hadOne = reportFilter_ != nullptr;
    const bool changed = reportFilter_ != filter;
    reportFilter_ = std::move(filter);
    if (!hadOne || !changed || delegate_.expired()) {
        return;
    }
    // The delegate is looked up again when the block runs, so one released in the meantime is not
    // called. The call carries no filter: after two quick rebuilds, both calls find the newer one.
    std::weak_ptr<DebtBalanceReportFilterController> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak] {
        auto alive = weak.lock();
        auto delegate = alive ? alive->delegate() : nullptr;
        if (delegate) {
            delegate->debtBalanceReportFilterControllerDidUpdateReportFilter(*alive);
        }
    });
}

void DebtBalanceReportFilterController::reloadData() {
    auto store = settings();
    if (!provider_ || !store) {
        return;
    }
    // Must come before the two pointers are replaced, or the target would stay registered with the
    // old logic objects.
    stopObservingLedger();
    balanceLogic_ = provider_->getLogic<BalanceLogic>();
    transactionLogic_ = provider_->getLogic<TransactionLogic>();

    const bool showHidden = store->debtBalanceReportShowHiddenAccounts();
    const bool merged = store->debtBalanceReportShowMergedData();
    // A missing list and an empty one both mean all liabilities. The accounts are settled before
    // the period because the "all" range is measured over them.
    Accounts accounts = store->debtBalanceReportBalances().value_or(Accounts{});
    if (accounts.empty()) {
        accounts = allLiabilitiesWithHiddenAccounts(showHidden);
    }

    std::shared_ptr<BDateRange> range;
    const int64_t kind = store->debtBalanceReportPeriodType();
    if (kind == kAllPeriod) {
        auto transactions = transactionLogic_.lock();
        range = transactions ? transactions->fetchAllTransactionsDateRangeForBalances(accounts)
                             : nullptr;
        // With no transactions to measure, the filter still gets a range, open at both ends.
        if (!range) {
            range = BDateRange::dateRangeWithStartDate(std::nullopt, std::nullopt);
        }
        observeLedger();
    } else if (kind == kCustomPeriod) {
        range = BDateRange::dateRangeWithStartDate(store->debtBalanceReportBeginDate(),
                                                   store->debtBalanceReportEndDate());
    } else {
        range = BDateRange::dateRangeWithPeriodType(kind);
    }

    // A stored step wins over the length. Without one, 90 days gives weeks, and a missing range
    // counts as 0 days and gives days.
    const int64_t periodicity = store->debtBalanceReportPeriodicityType().value_or(
        periodicityForLengthInDays(range ? range->lengthInDays() : 0));
    setReportFilter(
        std::make_shared<DebtBalanceReportFilter>(range, std::move(accounts), merged, periodicity));
}

// The limits belong to the larger step: 69 days gives days, 70 and 209 give weeks, 210 gives
// months.
int64_t DebtBalanceReportFilterController::periodicityForLengthInDays(int64_t days) {
    if (days < kWeeksFromDays) {
        return kPeriodicityDays;
    }
    return days < kMonthsFromDays ? kPeriodicityWeeks : kPeriodicityMonths;
}

std::vector<int64_t> DebtBalanceReportFilterController::supportedDateRangeTypes() {
    std::vector<int64_t> types{6, 7, 1, 3, kAllPeriod};
    // This limits what is offered, not what works: a stored custom period is still honoured by
    // reloadData on a tablet.
    if (!ui::Environment::current().isPad()) {
        types.push_back(kCustomPeriod);
    }
    return types;
}

int64_t DebtBalanceReportFilterController::dateRangeType() const {
    auto store = settings();
    return store ? store->debtBalanceReportPeriodType() : 7;
}

bool DebtBalanceReportFilterController::showHiddenAccounts() const {
    auto store = settings();
    return store && store->debtBalanceReportShowHiddenAccounts();
}

void DebtBalanceReportFilterController::setDateRangeType(int64_t type) {
    if (auto store = settings()) {
        store->setDebtBalanceReportPeriodType(type);
        // A step stored for the previous period would otherwise override the one derived from the
        // new length.
        store->setDebtBalanceReportPeriodicityType(std::nullopt);
    }
}

void DebtBalanceReportFilterController::setBeginDate(std::optional<fnd::Date> begin,
                                                     std::optional<fnd::Date> end) {
    if (auto store = settings()) {
        // The dates take effect only under the custom kind, so it is stored along with them.
        store->setDebtBalanceReportPeriodType(kCustomPeriod);
        store->setDebtBalanceReportBeginDate(begin);
        store->setDebtBalanceReportEndDate(end);
        store->setDebtBalanceReportPeriodicityType(std::nullopt);
    }
}

void DebtBalanceReportFilterController::resetToDefault() {
    if (auto store = settings()) {
        store->setDebtBalanceReportPeriodicityType(std::nullopt);
        store->setDebtBalanceReportShowMergedData(true);
        store->setDebtBalanceReportShowHiddenAccounts(false);
        // Stored as empty instead of as a list of accounts, so liabilities added later are
        // included too. The period is left as it is.
        store->setDebtBalanceReportBalances({});
    }
}

bool DebtBalanceReportFilterController::isDefault() const {
    auto store = settings();
    if (!store || !reportFilter_) {
        return true;
    }
    const bool showHidden = store->debtBalanceReportShowHiddenAccounts();
    // Compares the accounts of the built filter, not the stored list, so picking all of them by
    // hand in the same order still counts as default. The period and the step play no part.
    return !showHidden && store->debtBalanceReportShowMergedData() &&
           sameAccounts(reportFilter_->balances(), allLiabilitiesWithHiddenAccounts(showHidden));
}

DebtBalanceReportFilterController::Accounts
DebtBalanceReportFilterController::allLiabilitiesWithHiddenAccounts(bool withHidden) const {
    // Asks the provider directly instead of using the remembered logic object, so it does not
    // depend on a rebuild having run. The order built here matters to isDefault, which compares
    // account by account.
    auto logic = provider_ ? provider_->getLogic<BalanceLogic>() : nullptr;
    if (!logic) {
        return {};
    }
    Accounts accounts = logic->arrayCashLiabilities();
    const Accounts others = logic->arrayLiabilities();
    accounts.insert(accounts.end(), others.begin(), others.end());
    if (withHidden) {
        const Accounts hidden = logic->arrayHiddenBalance(true, {1, 3});
        accounts.insert(accounts.end(), hidden.begin(), hidden.end());
    }
    return accounts;
}

}  // namespace orv
