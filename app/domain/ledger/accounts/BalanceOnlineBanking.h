#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/LastImportedLine.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class BalanceLogic;
class OBAccount;
class Transaction;

// Accounts made for and bound to bank accounts, and the last-import review
// (BalanceOnlineBanking.cpp). Part of BalanceLogic.
class BalanceOnlineBanking {
public:
    using AccountList = std::vector<std::shared_ptr<Balance>>;

    // One new account per bank account (objects implementing OBAccount), each bound with
    // setOnlineAccount, after a backup when one is due (a failed one is logged and passed over);
    // the observers are told once. The accounts made, in the given order; one whose save fails
    // is left out.
    AccountList createBalancesWithOnlineBankingAccounts(
        const std::vector<fnd::ObjectPtr>& onlineAccounts);
    // Binds the bank account and saves the account through the editor's save: the bank
    // account's kind, name (displayed) and limit (cards only), the bank's name as description,
    // its currency or else the default one. An account not bound before is saved as new (an
    // opening balance and position 0).
    fnd::Status setOnlineAccount(const fnd::ObjectPtr& onlineAccount,
                                 const std::shared_ptr<Balance>& account);
    // The cash accounts, as the account screens list them, bound to a bank account of the bank
    // (all of them, or only those whose bank account can refresh its transactions).
    AccountList arrayAllAccountForBank(const std::string& bankCode);
    AccountList arrayAllAccountsForBank(const std::string& bankCode);
    // The cash accounts, as the account screens list them, that are bound.
    AccountList arrayAllAccountsWithOnlineBankingAccount();
    bool hasOnlineBankingAccounts();
    // The identifiers of the given bank accounts that stand for an account already bound for
    // the bank (same identifier, else same name), in the order of the ledger accounts.
    std::vector<std::string> arrayAllAccountIdentifiersForBank(
        const std::string& bankCode, const std::vector<fnd::ObjectPtr>& onlineAccounts);
    // After the bank reissued its identifiers: each account bound for the bank takes the
    // identifier of a given bank account of the same name (matchRenamedAccounts; others keep
    // theirs), saved with its journal entry and no notice; the observers are told once at the
    // end. With `emptyCursors` a rebound account's load cursor is emptied too, so that its
    // next load starts the new identifier's history afresh.
    void rebindAccounts(const std::vector<fnd::ObjectPtr>& onlineAccounts,
                        const std::string& bankCode, bool emptyCursors = false);
    // For each bound bank account, the index of the given bank account that takes its place: of
    // the same name, one that also has the same kind and official name first, then the first
    // in list order; each given account at most once. None where no given account is left.
    static std::vector<std::optional<size_t>> matchRenamedAccounts(
        const std::vector<const OBAccount*>& bound,
        const std::vector<fnd::ObjectPtr>& onlineAccounts);
    // The first active account whose statement account id is `accountId` (the bank id is not
    // compared); none for an empty id.
    std::shared_ptr<Balance> getCashFlowByOfxAccountId(const std::string& accountId,
                                                       const std::string& bankId);

    bool showLastImportedMode() const;
    void setShowLastImportedMode(bool on);
    std::vector<LastImportedLine> lastImportedArray() const;
    void setLastImportedArray(std::vector<LastImportedLine> lines);
    // After the user saved a transaction of the register: when it is a registered (or
    // registered imported) line of the review, its category goes to the lines that look the
    // same (saved); otherwise the review ends. Whether any line changed.
    bool checkTransactionIfContainsLastImported(const std::shared_ptr<Transaction>& transaction);
    // Gives the transaction's category to every uncategorised single-line import of the list
    // that looks the same by the transaction's import kind. With `saveToBase` the changed lines
    // are saved in one savepoint (all or none) and the transaction logic's light observers told
    // once. Whether any line changed.
    bool checkTransactionIfContainsLastImported(const std::shared_ptr<Transaction>& transaction,
                                                const std::vector<LastImportedLine>& lines,
                                                bool saveToBase);
    // Gives the transaction's new kind (with its accounts, a transfer's converted amounts and
    // the asset and liability fields) to every single-line line of the list of the same income
    // flag and description that looks the same. With `saveToBase` the changed lines are taken
    // off their accounts, saved in one savepoint and registered again after it commits; a
    // failure puts every line back as it was, rows, values and figures. Whether any changed.
    bool checkTransactionTypeIfContainsLastImported(const std::shared_ptr<Transaction>& transaction,
                                                    const std::vector<LastImportedLine>& lines,
                                                    bool saveToBase, bool isIncome);
    // Direct connection to banks is not offered: no accounts, never used.
    std::vector<std::shared_ptr<Balance>> getArrayDirectConnect() { return {}; }
    bool existUseDirectConnect() { return false; }
    int64_t getStatisticDirectConnectBalanceCount(int32_t /*balanceType*/) { return 0; }
    // Whether the current locale's country is the United States or Canada.
    static bool isDirectConnectSupported();

protected:
    BalanceOnlineBanking() = default;
    ~BalanceOnlineBanking() = default;

private:
    BalanceLogic& logic();

    mutable std::mutex reviewMutex_;
    bool showLastImportedMode_ = false;
    std::vector<LastImportedLine> lastImportedArray_;
};

}  // namespace orv
