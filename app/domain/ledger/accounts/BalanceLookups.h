#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings/ReportType.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class BalanceLogic;
class Categories;

// The default account of a new transaction and of a category, the usual import and transfer
// accounts, names in spoken or imported text, LIKE patterns and the accounts of each report
// type (BalanceLookups.cpp). Part of BalanceLogic.
class BalanceLookups {
public:
    using AccountList = std::vector<std::shared_ptr<Balance>>;

    // The account a new transaction starts with: the settings' default when it is a live cash
    // account, else the account of the newest registered transaction that is one, else
    // getAnyObject.
    std::shared_ptr<Balance> getLastObject();
    // The first active cash account in table order.
    std::shared_ptr<Balance> getAnyObject();
    // The first active cash account other than `account`; `account` itself when there is none.
    std::shared_ptr<Balance> getAnyObjectExeptObjct(const std::shared_ptr<Balance>& account);
    // The account a transaction of the category starts with: its live default account, else the
    // best-scored live visible account of its history, else getLastObject.
    std::shared_ptr<Balance> substituteObjectForCategory(
        const std::shared_ptr<Categories>& category);
    // The category's live default account, else getLastObject; none without a category.
    std::shared_ptr<Balance> getObjectForCategory(const std::shared_ptr<Categories>& category);
    // The account of the best score: the category's seven newest registered transactions weigh
    // 3, 3, 3, 2, 2, 2, 1; the newest ones of the last 420 seconds 10, 7, 5, else of the last
    // 4200 seconds 3, 3, 2, else the newest one 3. A tie goes to the account noted first.
    std::shared_ptr<Balance> getLastObjectByCategory(const std::string& categoryKey);
    // The source-account keys of the newest registered transactions (live, not system ones) on
    // live visible cash accounts, newest first, repeats kept: with a split line in the category
    // when one is given, dated from `sinceDate` (seconds since 1970) when it is above 0.
    // `onlyCurrentUser` does not narrow the list.
    std::vector<std::string> getLastBalancesByCategory(const std::string& categoryKey,
                                                       int64_t count, bool onlyCurrentUser,
                                                       double sinceDate);
    // The source account of the newest registered import on a live cash account.
    std::shared_ptr<Balance> getLastImportObject();
    // The newest live partner of the account's transfers (from it, or into it with `income`),
    // the imported transfers first.
    std::shared_ptr<Balance> getLastTransferObjectWithObject(
        const std::shared_ptr<Balance>& account, bool income);
    // The first active account of the types (in their order, each list sorted) whose name
    // occurs in the text, or equals the name, ignoring case.
    std::shared_ptr<Balance> getBalanceInString(const std::string& text,
                                                const std::vector<int32_t>& balanceTypes);
    std::shared_ptr<Balance> getObjectByName(const std::string& name,
                                             const std::vector<int32_t>& balanceTypes);
    // The lower-cased names of the active accounts of the types; empty names left out.
    std::vector<std::string> getBalanceNameByTypes(const std::vector<int32_t>& balanceTypes);
    // The first active account other than `account` whose name matches one of the LIKE patterns
    // (each bound); with no patterns the first active account other than `account`.
    std::shared_ptr<Balance> searchBalanceLikeMEMO(const std::vector<std::string>& patterns,
                                                   const std::shared_ptr<Balance>& account);
    // Up to `count` cash accounts by name: those of the earliest registered expenses first, then
    // the picker lists' accounts by name.
    AccountList lastUsedBalance(int64_t count);
    // The date of the account's newest live transaction (source or destination) that is not a
    // system one.
    std::optional<fnd::Date> getDateLastTransactions(const std::shared_ptr<Balance>& account);
    // The account kinds a report covers, whether it adds the hidden accounts (by the report
    // settings), and its accounts: per kind the active ones, then the hidden ones by name.
    static std::vector<int32_t> balanceTypesForReportType(ReportType reportType);
    bool showHiddenAccountsForReportType(ReportType reportType);
    AccountList arrayForReportType(ReportType reportType);

protected:
    BalanceLookups() = default;
    ~BalanceLookups() = default;

    // The first account of the query's rows that `accept` takes.
    std::shared_ptr<Balance> firstAccount(const std::string& sql,
                                          const std::vector<fnd::Value>& values,
                                          const std::function<bool(const Balance&)>& accept);

private:
    BalanceLogic& logic();
    // The account of each key of the query's first column, in row order, until `decide`
    // answers: a found account, or none to stop there.
    std::shared_ptr<Balance> walkAccountKeys(
        const std::string& sql, const std::vector<fnd::Value>& values,
        const std::function<std::optional<std::shared_ptr<Balance>>(
            const std::shared_ptr<Balance>& account)>& decide);
};

}  // namespace orv
