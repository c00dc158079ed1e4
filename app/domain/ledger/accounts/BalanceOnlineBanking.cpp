/*
 * Links ledger accounts to bank accounts and carries a user's correction of one imported
 * transaction over to similar lines of the last import. On the binding side, setOnlineAccount
 * copies the bank account's data into a ledger account, and the list methods filter the account
 * lists for the lookups and for rebindAccounts. On the review side, the free helpers decide which
 * lines look alike, takeKind and KindFields change a line and undo the change, and the check
 * methods save the result in one savepoint. The review flag and list share one mutex. Observers
 * are told after the writes, once per batch.
 */
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/BalanceOnlineBanking.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace balance_online_banking {

// Gives null for an empty pointer as well as for an object of another type, so callers test the
// result once. The pointer is borrowed and stays valid as long as the object it came from.
OBAccount* bankAccountOf(const fnd::ObjectPtr& object) {
    return dynamic_cast<OBAccount*>(object.get());
}

// False for an account with no bank account and for one whose bank account has no bank, even when
// the code asked for is empty.
bool boundToBank(const Balance& account, const std::string& bankCode) {
    const OBAccount* bound = account.onlineBankAccount();
    std::shared_ptr<OBBank> bank = bound ? bound->bank() : nullptr;
    return bank && bank->bankCode() == bankCode;
}

// Kinds 1, 4 and 5 bring money in.
bool incomeKind(int32_t type) {
    return type == Transaction::kIncome || type == Transaction::kAssetOut ||
           type == Transaction::kLiabilityGrows;
}

// Opening balances and balance adjustments stay out of the review: neither their category nor
// their kind is changed by it.
bool systemKind(int32_t type) {
    return type == Transaction::kOpeningBalance || type == Transaction::kBalanceAdjustment;
}

std::string payeeName(const Transaction& transaction) {
    auto payee = transaction.payee();
    return payee ? payee->name() : std::string();
}

// Two empty texts do not count as equal; otherwise lines that merely lack a description or payee
// id would all look alike.
bool bothSetAndEqual(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && a == b;
}

// The same bank counterparty: the same payee, or neither has a payee and the descriptions say
// the same, or the same statement payee id.
bool sameCounterparty(const Transaction& line, const Transaction& saved) {
    // Payees are compared by name, so two payee records of the same name match. Two different
    // names are not yet a refusal: the statement payee id below can still match the lines.
    if (line.payee() && saved.payee() && payeeName(line) == payeeName(saved)) {
        return true;
    }
    // Descriptions count only when both sides lack a payee. With a payee on one side alone, the
    // statement payee id decides.
    if (!line.payee() && !saved.payee() &&
        bothSetAndEqual(line.description(), saved.description())) {
        return true;
    }
    return bothSetAndEqual(line.ofxPAYEEID(), saved.ofxPAYEEID());
}

// The import kind of the saved transaction picks the test; the kind of the line is not compared
// here. A saved transaction of a kind not listed matches nothing.
bool sameImportedLine(const Transaction& line, const Transaction& saved) {
    switch (saved.importType()) {
        case Transaction::kImportCSV:
            return bothSetAndEqual(line.csvDescription(), saved.csvDescription()) ||
                   bothSetAndEqual(line.csvPayee(), saved.csvPayee());
        case Transaction::kImportOFX:
            return sameCounterparty(line, saved);
        case Transaction::kImportOnlineBanking:
            // Letter case is ignored, and a missing import category compares as an empty one.
            return fnd::UnicodeString::lowercase(line.importCategory().value_or("")) ==
                   fnd::UnicodeString::lowercase(saved.importCategory().value_or(""));
        default:
            return false;
    }
}

// Falls back to 1 for a missing account, a missing currency or a rate that is not positive, so
// takeKind can divide by the result and an unknown rate leaves the amount unconverted.
double rateOf(const std::shared_ptr<Balance>& account) {
    auto currency = account ? account->currency() : nullptr;
    return currency && currency->rate() > 0 ? currency->rate() : 1;
}

// Two decimal places are assumed when the account or its currency is missing.
int placesOf(const std::shared_ptr<Balance>& account) {
    auto currency = account ? account->currency() : nullptr;
    return currency ? static_cast<int>(currency->decimalPlaces()) : 2;
}

// What a kind change touches, to put a line back as it was.
struct KindFields {
    explicit KindFields(const Transaction& t)
        : type(t.transactionTypeIdentifier()),
          cashFlow(t.cashFlowPrimaryKey()),
          secondCashFlow(t.secondCashFlowPrimaryKey()),
          assets(t.assetsPrimaryKey()),
          liabilities(t.liabilitiesPrimaryKey()),
          sum(t.sum()),
          secondSum(t.secondSum()),
          interest(t.interest()),
          principal(t.principal()),
          extraPayment(t.extraPayment()),
          isBalanceChange(t.isBalanceChange()),
          splits(t.splitArray()) {
        // The copied list holds the same split objects as the line, and takeKind clears categories
        // on those objects. The category keys are therefore kept apart, at the same index as their
        // split, with an empty entry for a null split.
        for (const auto& split : splits) {
            categories.push_back(split ? split->categoryPrimaryKey() : std::nullopt);
        }
    }
    // Undoes takeKind field by field. A field that takeKind starts to change must be added to the
    // constructor and here, or a failed save leaves it altered in memory.
    void restore(Transaction& t) const {
        t.setTransactionTypeIdentifier(type);
        t.setCashFlowPrimaryKey(cashFlow);
        t.setSecondCashFlowPrimaryKey(secondCashFlow);
        t.setAssetsPrimaryKey(assets);
        t.setLiabilitiesPrimaryKey(liabilities);
        t.setSum(sum);
        t.setSecondSum(secondSum);
        t.setInterest(interest);
        t.setPrincipal(principal);
        t.setExtraPayment(extraPayment);
        t.setIsBalanceChange(isBalanceChange);
        // The keys go back onto the split objects, then the list itself is set again, because a
        // change to a transfer emptied it.
        for (size_t i = 0; i < splits.size(); ++i) {
            if (splits[i]) {
                splits[i]->setCategoryPrimaryKey(categories[i]);
            }
        }
        t.setSplitArray(splits);
    }

    int32_t type;
    std::string cashFlow, secondCashFlow, assets, liabilities;
    double sum, secondSum, interest, principal, extraPayment;
    bool isBalanceChange;
    Transaction::SplitList splits;
    std::vector<std::optional<std::string>> categories;
};

// Gives `line` the kind of `saved` with what goes with it.
void takeKind(Transaction& line, const Transaction& saved) {
    // Changes the line in memory only; saving and the account figures are left to the caller. The
    // line keeps its own amount, while accounts, asset and liability come from the saved
    // transaction.
    const int32_t type = saved.transactionTypeIdentifier();
    // Read before the new kind is set, because the old direction tells which side of a transfer
    // the amount belongs to.
    const bool wasIncome = incomeKind(line.transactionTypeIdentifier());
    line.setTransactionTypeIdentifier(type);
    if (type == Transaction::kTransfer) {
        line.setSplitArray({});
        line.setCashFlowPrimaryKey(saved.cashFlowPrimaryKey());
        line.setSecondCashFlowPrimaryKey(saved.secondCashFlowPrimaryKey());
        // Read after both keys are set, so the rates and decimal places below belong to the
        // accounts of the new transfer.
        const auto source = line.cashFlow();
        const auto target = line.secondCashFlow();
        if (wasIncome) {
            // The amount arrived: it is what reaches the destination.
            const double arriving = line.sum();
            line.setSecondSum(arriving);
            // The arriving amount is converted back to the source currency. With 100 arriving, a
            // source rate of 1 and a target rate of 2, the sum becomes 100 * 1 / 2 = 50 and the
            // second sum stays 100.
            line.setSum(RoundingMethods::bankingRounding(arriving * rateOf(source) / rateOf(target),
                                                         placesOf(source)));
        } else {
            // An outgoing amount stays the sum and is converted forward. With 100 leaving, a
            // source rate of 1 and a target rate of 2, the second sum becomes 100 * 2 / 1 = 200.
            line.setSecondSum(RoundingMethods::bankingRounding(
                line.sum() * rateOf(target) / rateOf(source), placesOf(target)));
        }
    } else {
        // Anything but a transfer has one account and one amount, so what an earlier transfer left
        // on the second side is cleared.
        line.setSecondSum(0);
        line.setSecondCashFlowPrimaryKey("");
    }
    if (type == Transaction::kAssetIn || type == Transaction::kAssetOut) {
        line.setAssetsPrimaryKey(saved.assetsPrimaryKey());
        line.setIsBalanceChange(saved.isBalanceChange());
    } else {
        // Drops the link to an asset that the new kind no longer concerns. The liability branch
        // below does the same for its own key.
        line.setAssetsPrimaryKey("");
    }
    if (type == Transaction::kLiabilityGrows || type == Transaction::kLiabilityPayment) {
        line.setLiabilitiesPrimaryKey(saved.liabilitiesPrimaryKey());
        line.setIsBalanceChange(saved.isBalanceChange());
    } else {
        line.setLiabilitiesPrimaryKey("");
    }
    if (type == Transaction::kLiabilityPayment) {
        // The whole amount is taken as principal; interest and extra payment keep the values the
        // line had.
        line.setPrincipal(line.sum());
    } else {
        line.setInterest(0);
        line.setPrincipal(0);
        line.setExtraPayment(0);
    }
    // A category of the other direction does not fit the new kind, so it is removed and the split
    // becomes uncategorised. A line turned from expense to income loses its expense category but
    // keeps an income one. Transfers have no splits left at this point.
    const bool income = incomeKind(type);
    for (const auto& split : line.splitArray()) {
        auto category = split ? split->category() : nullptr;
        if (category && category->isIncome() != income) {
            split->setCategory(nullptr);
        }
    }
}

}  // namespace balance_online_banking

namespace bob = balance_online_banking;

// The cast holds only because this class is used as a base of BalanceLogic; the protected
// constructor keeps it from being created on its own.
BalanceLogic& BalanceOnlineBanking::logic() {
    return static_cast<BalanceLogic&>(*this);
}

// MARK: Binding

BalanceOnlineBanking::AccountList BalanceOnlineBanking::createBalancesWithOnlineBankingAccounts(
    const std::vector<fnd::ObjectPtr>& onlineAccounts) {
    const AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
    const std::string profile = logic().profileKey();
    // A missing hook is treated like a failed backup: it is logged and the accounts are still
    // created.
    if (!hooks.createBackupIfNeed || !hooks.createBackupIfNeed(profile)) {
        OV_LOG_WARN("OBAccountsManager: Failed to create backup of profile '" + profile +
                    "' before create accounts");
    }
    AccountList made;
    for (const auto& online : onlineAccounts) {
        const OBAccount* bank = bob::bankAccountOf(online);
        // Objects that are not bank accounts are skipped, so the result can be shorter than the
        // input and its positions need not correspond.
        if (!bank) {
            continue;
        }
        std::shared_ptr<OBBank> owner = bank->bank();
        OV_OB_LOG_INFO("Add online account '" + bank->identifier().value_or("") + "' for bank " +
                       (owner ? owner->bankCode() : std::string()));
        auto account = Balance::create();
        if (setOnlineAccount(online, account).ok()) {
            made.push_back(account);
        }
    }
    // Runs once after the loop, also when no account was made.
    logic().perform();
    return made;
}

fnd::Status BalanceOnlineBanking::setOnlineAccount(const fnd::ObjectPtr& onlineAccount,
                                                   const std::shared_ptr<Balance>& account) {
    // Both checks come before the account is touched, so these two errors leave it exactly as it
    // was.
    const OBAccount* bank = bob::bankAccountOf(onlineAccount);
    if (!bank || !account) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    auto owner = logic().provider();
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    // Kept for the way back: kind and binding are set on the account before the save, which may
    // fail.
    const int32_t previousType = account->balanceType();
    const fnd::ObjectPtr previousOnline = account->onlineAccount();
    // Set before the save call, which reads the kind from the account to decide whether the bank's
    // limit applies or 0 is passed.
    account->setBalanceType(bank->balanceType());
    std::shared_ptr<OBBank> bankOwner = bank->bank();
    const std::string description = bankOwner ? bankOwner->name() : std::string();
    std::shared_ptr<Currency> currency;
    if (auto currencies = owner->getLogic<CurrencyLogic>()) {
        // The bank's currency code is tried first. An empty code, or one for which no currency is
        // found, leads to the default currency; without a currency logic the pointer stays null.
        if (auto code = bank->currencyCode(); code && !code->empty()) {
            currency = currencies->getCurrency(*code);
        }
        if (!currency) {
            currency = currencies->getDefaultCurrency();
        }
    }
    // Taken from the earlier binding, since the account counts as bound once the next line has
    // run. It decides whether the save treats the account as new.
    const bool wasBound = previousOnline != nullptr;
    account->setOnlineAccount(onlineAccount);
    fnd::Status status =
        logic().saveObject(account, bank->displayedName(), account->defaultImageName().value_or(""),
                           description, currency, account->sum(),
                           account->balanceType() == Balance::kCreditCard ? bank->limit() : 0,
                           !wasBound, false, false);
    if (!status.ok()) {
        // The editor's save put back what it changed; the binding goes back too.
        account->setOnlineAccount(previousOnline);
        account->setBalanceType(previousType);
    }
    return status;
}

BalanceOnlineBanking::AccountList BalanceOnlineBanking::arrayAllAccountForBank(
    const std::string& bankCode) {
    AccountList found;
    // Cash accounts come before credit cards. Methods built on this list, such as
    // arrayAllAccountIdentifiersForBank, return their results in the same order.
    for (int32_t type : {Balance::kCashFlow, Balance::kCreditCard}) {
        for (const auto& account : logic().getArrayByBalanceTypeIsList(type, false)) {
            if (bob::boundToBank(*account, bankCode)) {
                found.push_back(account);
            }
        }
    }
    return found;
}

BalanceOnlineBanking::AccountList BalanceOnlineBanking::arrayAllAccountsForBank(
    const std::string& bankCode) {
    AccountList found = arrayAllAccountForBank(bankCode);
    found.erase(
        std::remove_if(found.begin(), found.end(),
                       [](const auto& account) {
                           // The bank account is used without a null test because
                           // arrayAllAccountForBank lets only bound accounts through.
                           return !account->onlineBankAccount()->canUpdateOnlineTransactions();
                       }),
        found.end());
    return found;
}

BalanceOnlineBanking::AccountList BalanceOnlineBanking::arrayAllAccountsWithOnlineBankingAccount() {
    AccountList found;
    for (int32_t type : {Balance::kCashFlow, Balance::kCreditCard}) {
        for (const auto& account : logic().getArrayByBalanceTypeIsList(type, false)) {
            if (account->onlineBankAccount()) {
                found.push_back(account);
            }
        }
    }
    return found;
}

bool BalanceOnlineBanking::hasOnlineBankingAccounts() {
    return !arrayAllAccountsWithOnlineBankingAccount().empty();
}

std::vector<std::string> BalanceOnlineBanking::arrayAllAccountIdentifiersForBank(
    const std::string& bankCode, const std::vector<fnd::ObjectPtr>& onlineAccounts) {
    std::vector<std::string> identifiers;
    for (const auto& account : arrayAllAccountForBank(bankCode)) {
        const OBAccount* bound = account->onlineBankAccount();
        const OBAccount* match = nullptr;
        for (const auto& online : onlineAccounts) {
            const OBAccount* given = bob::bankAccountOf(online);
            // The given identifier must be present, so two bank accounts that both lack one are
            // not taken for the same.
            if (given && given->identifier() && given->identifier() == bound->identifier()) {
                match = given;
                break;
            }
        }
        // Names are tried only after the whole list gave no equal identifier, so an exact match
        // further down wins over a namesake nearer the front.
        for (size_t i = 0; !match && i < onlineAccounts.size(); ++i) {
            const OBAccount* given = bob::bankAccountOf(onlineAccounts[i]);
            if (given && given->name() && given->name() == bound->name()) {
                match = given;
            }
        }
        if (match) {
            // Given accounts are not marked as used, unlike in matchRenamedAccounts, so two ledger
            // accounts of one name can yield the same identifier twice. A match without an
            // identifier adds an empty string.
            identifiers.push_back(match->identifier().value_or(""));
        }
    }
    return identifiers;
}

std::vector<std::optional<size_t>> BalanceOnlineBanking::matchRenamedAccounts(
    const std::vector<const OBAccount*>& bound, const std::vector<fnd::ObjectPtr>& onlineAccounts) {
    // Has one entry per bound account at the same index, empty until a match is found; a null
    // entry in the bound list stays empty.
    std::vector<std::optional<size_t>> matches(bound.size());
    std::vector<bool> taken(onlineAccounts.size(), false);
    // A missing name matches nothing, not even another missing name.
    const auto sameName = [](const OBAccount& given, const OBAccount& held) {
        return given.name() && given.name() == held.name();
    };
    // First the bank accounts that agree in name, kind and official name, then any of the same
    // name in list order; each given account goes to one ledger account at most, so that two
    // cards of one name never end up sharing one identifier.
    for (const bool strict : {true, false}) {
        // The strict pass finishes for every bound account before the loose one starts. Say bound
        // are card A and card B of one name, and given are B, then A: the strict pass pairs 0 with
        // 1 and 1 with 0, where names alone would have paired 0 with 0 and swapped the cards.
        for (size_t i = 0; i < bound.size(); ++i) {
            if (matches[i] || !bound[i]) {
                continue;
            }
            for (size_t j = 0; j < onlineAccounts.size(); ++j) {
                const OBAccount* given = bob::bankAccountOf(onlineAccounts[j]);
                if (taken[j] || !given || !sameName(*given, *bound[i])) {
                    continue;
                }
                if (strict && (given->type() != bound[i]->type() ||
                               given->accountName() != bound[i]->accountName())) {
                    continue;
                }
                matches[i] = j;
                // Marked in both passes, so the loose pass can use only what the strict pass left
                // over.
                taken[j] = true;
                break;
            }
        }
    }
    return matches;
}

void BalanceOnlineBanking::rebindAccounts(const std::vector<fnd::ObjectPtr>& onlineAccounts,
                                          const std::string& bankCode, bool emptyCursors) {
    auto hooks = OnlineBankingHooks::shared();
    const AccountList accounts = arrayAllAccountForBank(bankCode);
    // These pointers are borrowed from the accounts and share their index. They are read before
    // the account in question is rebound, since rebinding replaces the object they point to.
    std::vector<const OBAccount*> bound;
    bound.reserve(accounts.size());
    for (const auto& account : accounts) {
        bound.push_back(account->onlineBankAccount());
    }
    const auto matches = matchRenamedAccounts(bound, onlineAccounts);
    for (size_t i = 0; i < accounts.size(); ++i) {
        // A ledger account without a match keeps its identifier.
        if (!matches[i] || !hooks) {
            continue;
        }
        const auto& account = accounts[i];
        // Not null: matchRenamedAccounts returns only indexes whose object is a bank account.
        const OBAccount* renamed = bob::bankAccountOf(onlineAccounts[*matches[i]]);
        // The bound bank account is remade from its stored fields with the new identifier.
        OBAccountValues values = valuesOfAccount(*bound[i]);
        values.identifier = renamed->identifier().value_or("");
        fnd::ObjectPtr rebound = hooks->accountWithValues(values);
        // Without a remade object nothing has been changed yet, so the account just keeps its old
        // binding.
        if (!rebound) {
            continue;
        }
        // The old binding and cursor are kept so that a failed save can put both back. A cursor
        // emptied under the old identifier would make that history load again.
        const fnd::ObjectPtr previous = account->onlineAccount();
        const std::string previousCursor = account->cursor();
        account->setOnlineAccount(rebound);
        if (emptyCursors) {
            account->setCursor("");
        }
        // A failure concerns this account alone: the loop goes on, and accounts already saved stay
        // rebound. Notices are held back here and given once after the loop.
        if (!logic().editObject(account, {.perform = false}).ok()) {
            account->setOnlineAccount(previous);
            account->setCursor(previousCursor);
        }
    }
    logic().perform();
}

std::shared_ptr<Balance> BalanceOnlineBanking::getCashFlowByOfxAccountId(
    const std::string& accountId, const std::string& /*bankId*/) {
    // Most accounts have no statement account id: an empty one names none of them.
    if (accountId.empty()) {
        return nullptr;
    }
    // The query alone selects the account, as the filter accepts every row. The id is passed as a
    // bound value and not as part of the statement text.
    return logic().firstAccount("SELECT * FROM balance WHERE isDeleted = 0 AND `ofxAccountId` = ?",
                                {fnd::Value(accountId)}, [](const Balance&) { return true; });
}

bool BalanceOnlineBanking::isDirectConnectSupported() {
    const std::string country = InterfaceLanguage::currentLocale().countryCode();
    return country == "US" || country == "CA";
}

// MARK: The last-import review

bool BalanceOnlineBanking::showLastImportedMode() const {
    // The mutex guards both the flag and the list and is not recursive, so these four accessors
    // must not be called while it is held.
    std::lock_guard<std::mutex> guard(reviewMutex_);
    return showLastImportedMode_;
}

void BalanceOnlineBanking::setShowLastImportedMode(bool on) {
    std::lock_guard<std::mutex> guard(reviewMutex_);
    showLastImportedMode_ = on;
}

std::vector<LastImportedLine> BalanceOnlineBanking::lastImportedArray() const {
    std::lock_guard<std::mutex> guard(reviewMutex_);
    // Returns a copy, so callers can go through the lines without the lock. The copied lines still
    // point to the same transactions, and changes to those are seen through the stored list too.
    return lastImportedArray_;
}

void BalanceOnlineBanking::setLastImportedArray(std::vector<LastImportedLine> lines) {
    std::lock_guard<std::mutex> guard(reviewMutex_);
    lastImportedArray_ = std::move(lines);
}

bool BalanceOnlineBanking::checkTransactionIfContainsLastImported(
    const std::shared_ptr<Transaction>& transaction) {
    const bool registered =
        transaction && (transaction->transactionClassType() == Transaction::kClassRegistered ||
                        transaction->transactionClassType() == Transaction::kClassImported);
    // One copy serves both the membership test and the change below, even if another thread
    // replaces the list meanwhile.
    const std::vector<LastImportedLine> lines = lastImportedArray();
    const bool listed =
        registered && std::any_of(lines.begin(), lines.end(), [&](const LastImportedLine& line) {
            // Compared by primary key, because the saved transaction may be a different object
            // from the one held in the list.
            return line.transaction && line.transaction->primaryKey() == transaction->primaryKey();
        });
    // The review stays on after a listed line, whether or not other lines changed, so the user can
    // go on correcting.
    if (registered && showLastImportedMode() && listed) {
        return checkTransactionIfContainsLastImported(transaction, lines, true);
    }
    if (transaction) {
        OV_LOG_DEBUG(
            std::to_string(transaction->transactionClassType() == Transaction::kClassImported) +
            " " +
            std::to_string(transaction->transactionClassType() == Transaction::kClassRegistered));
    }
    // Reached for a null, unregistered or unlisted transaction, and also when the mode was already
    // off.
    setShowLastImportedMode(false);
    return false;
}

bool BalanceOnlineBanking::checkTransactionIfContainsLastImported(
    const std::shared_ptr<Transaction>& transaction, const std::vector<LastImportedLine>& lines,
    bool saveToBase) {
    if (!transaction || transaction->splitArray().empty()) {
        return false;
    }
    const std::shared_ptr<Categories> category = transaction->firstCategoryInSplit();
    // The first category found in the splits is the one passed on. A transaction without an import
    // id has no imported line to compare with.
    if (!category || transaction->importId().value_or("").empty()) {
        return false;  // nothing to carry over
    }
    const Transaction& saved = *transaction;
    // Holds each changed line with its former category key, for the case that the save is rolled
    // back.
    std::vector<std::pair<std::shared_ptr<Transaction>, std::optional<std::string>>> changed;
    for (const LastImportedLine& line : lines) {
        // Lines of the OFX kind are considered only when the saved transaction came from OFX too;
        // lines of other kinds pass this test.
        const bool readable = line.kind != LastImportedLine::Kind::OfxLine ||
                              saved.importType() == Transaction::kImportOFX;
        const std::shared_ptr<Transaction>& candidate = line.transaction;
        // One split is required so that the category covers the whole line, and later code can use
        // the front split without a test. The saved transaction itself is left out.
        if (!readable || !candidate || candidate->splitArray().size() != 1 ||
            candidate->primaryKey() == saved.primaryKey()) {
            continue;
        }
        const auto& split = candidate->splitArray().front();
        const int32_t type = candidate->transactionTypeIdentifier();
        // Existing categories are not overwritten. Transfers and system kinds are passed over, and
        // income must meet income, since a category belongs to one direction.
        if (!split || split->category() || type == Transaction::kTransfer ||
            bob::systemKind(type) ||
            bob::incomeKind(type) != bob::incomeKind(saved.transactionTypeIdentifier()) ||
            !bob::sameImportedLine(*candidate, saved)) {
            continue;
        }
        // The former key has to be read before the next line replaces it.
        changed.emplace_back(candidate, split->categoryPrimaryKey());
        split->setCategory(category);
    }
    // Without saving, the new categories stay on the shared transaction objects and the caller
    // decides what happens to them.
    if (changed.empty() || !saveToBase) {
        return !changed.empty();
    }
    auto owner = logic().provider();
    auto transactions = logic().transactionLogic();
    if (!owner || !transactions) {
        return true;
    }
    // The first failed edit ends the loop, and its error makes the savepoint undo the edits made
    // before it.
    fnd::Status status = ledger_statements::inSavepoint(owner, logic().className(), [&] {
        for (const auto& [line, previous] : changed) {
            fnd::Status written = transactions->editObject(line, {.perform = false});
            if (!written.ok()) {
                return written;
            }
        }
        return fnd::Status();
    });
    if (!status.ok()) {
        // Rolled back: the lines show their rows again.
        for (const auto& [line, previous] : changed) {
            line->splitArray().front()->setCategoryPrimaryKey(previous);
        }
        return false;
    }
    // Called after the savepoint has ended, so observers that read the rows find the new
    // categories.
    transactions->litePerform();
    return true;
}

bool BalanceOnlineBanking::checkTransactionTypeIfContainsLastImported(
    const std::shared_ptr<Transaction>& transaction, const std::vector<LastImportedLine>& lines,
    bool saveToBase, bool isIncome) {
    if (!transaction) {
        return false;
    }
    const Transaction& saved = *transaction;
    const int32_t newType = saved.transactionTypeIdentifier();
    std::vector<std::shared_ptr<Transaction>> matched;
    for (const LastImportedLine& line : lines) {
        const std::shared_ptr<Transaction>& candidate = line.transaction;
        // The income flag is read from OFX lines only and counts as false for the other kinds.
        // With isIncome true, therefore, only OFX lines can match.
        const bool income = line.kind == LastImportedLine::Kind::OfxLine && line.income;
        // Lines that already have the new kind are skipped, which avoids needless writes. The
        // descriptions must be equal here, and two empty ones are; sameCounterparty then has to
        // agree as well.
        if (!candidate || candidate->splitArray().size() != 1 ||
            candidate->primaryKey() == saved.primaryKey() ||
            bob::systemKind(candidate->transactionTypeIdentifier()) || income != isIncome ||
            candidate->transactionTypeIdentifier() == newType ||
            candidate->description() != saved.description() ||
            !bob::sameCounterparty(*candidate, saved)) {
            continue;
        }
        matched.push_back(candidate);
    }
    if (matched.empty()) {
        return false;
    }
    // Changes the lines in memory only: no rows are written and no account figures are moved.
    if (!saveToBase) {
        for (const auto& line : matched) {
            bob::takeKind(*line, saved);
        }
        return true;
    }
    auto owner = logic().provider();
    auto transactions = logic().transactionLogic();
    auto registration = std::dynamic_pointer_cast<AccountSystemTransactions>(transactions);
    // Checked before a line is changed or taken off its accounts, so leaving here needs no
    // undoing.
    if (!owner || !transactions || !registration) {
        return false;
    }
    // The lines leave their accounts' figures before their rows change and come back once the
    // new rows are committed (account locks rank before the connection lock).
    const BalanceLogic::FiguresChange change = logic().beginFiguresChange();
    // Both lists run parallel to the matched lines and are read by the same index after the
    // savepoint.
    std::vector<bob::KindFields> before;
    std::vector<std::shared_ptr<Transaction>> takenOff;
    for (const auto& line : matched) {
        // Taken before takeKind runs, while the line still has its old kind, amounts and splits.
        before.emplace_back(*line);
        const bool registered = line->transactionClassType() == Transaction::kClassRegistered ||
                                line->transactionClassType() == Transaction::kClassImported;
        if (registered) {
            // A copy with the old values is kept so that a failure can register exactly what was
            // taken off. If no copy results, the line itself serves, which restore has put back by
            // the time it is registered.
            auto frozen = std::dynamic_pointer_cast<Transaction>(line->copyObject());
            takenOff.push_back(frozen ? frozen : line);
            registration->unregisterFromAccounts(line);
        } else {
            // The empty entry keeps the indexes aligned and marks a line that was not on its
            // accounts and must not be registered afterwards.
            takenOff.push_back(nullptr);
        }
    }
    fnd::Status status = ledger_statements::inSavepoint(owner, logic().className(), [&] {
        for (const auto& line : matched) {
            // Done after the line has left its accounts, so the old amounts were taken off and not
            // the new ones.
            bob::takeKind(*line, saved);
            fnd::Status written = transactions->editObject(line, {.perform = false});
            if (!written.ok()) {
                return written;
            }
        }
        return fnd::Status();
    });
    for (size_t i = 0; i < matched.size(); ++i) {
        if (!status.ok()) {
            // Runs for the whole list after a failure, including lines the loop did not reach;
            // those merely get their own values again. It must come before the registration below.
            before[i].restore(*matched[i]);
        }
        if (takenOff[i]) {
            // On success the changed line goes onto the accounts of its new kind; on failure the
            // old values return to the accounts they came from.
            registration->registerOnAccounts(status.ok() ? matched[i] : takenOff[i]);
        }
    }
    if (!status.ok()) {
        return false;
    }
    // Follows the registration, so observers find both the new rows and the new account figures.
    transactions->litePerform();
    return true;
}

}  // namespace orv
