#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace orv {

class AccountDataProvider;
class DatabaseProvider;

// The demonstration ledger the help screenshots are taken from: it replaces the open profile's
// accounts, categories, transactions and budgets with a fixed ledger (six accounts, a month of
// transactions, near planned transactions, seven months of income and fifteen months of
// budgets), its amounts scaled to the default currency and its account names in the interface
// language.
//
// A development tool: the program does not link this library, so no screen, menu, link or
// launch path can reach it; tests and benchmarks call it to get a known ledger.
//
// The generator destroys the profile's ledger data. It runs as whole-profile work: under the
// profile list's update lock, with the global operation queue held, so no maintenance,
// automatic transaction or other whole-profile work writes between its deletes and its refills.
// It refuses a profile that syncs (the refills are journaled, the deletes are not, so the other
// devices would get the demonstration ledger beside their own) and stops at the first write
// that fails; the profile is then reopened as it stands. Called on the main thread, as the
// profile's reopening must be.
class ScreenShotLogic {
public:
    // The open profile of the shared profile list; false when there is none.
    static bool generateDataForHelpScreenshots();
    // The open profile of `profiles` (its dataProvider). True only when every write succeeded.
    static bool generateDataForHelpScreenshots(AccountDataProvider& profiles);

    // Whether a cloud-service session syncs the open profile; the cloud service registers it.
    // Unset means no session.
    static void setCloudSessionSyncing(std::function<bool()> syncing);

    // MARK: The writes the ledger is made of

    // A transaction with one split line of the whole amount in the category: registered when
    // `isFact`, else planned; income or expense.
    static fnd::Status addTransactionWithDate(DatabaseProvider& profile, fnd::Date date,
                                              const std::string& categoryPk,
                                              const std::string& balancePk, double amount,
                                              bool isIncome, bool isFact, bool isCleared);
    // A registered, cleared transfer of `amount` (both sides) between the two accounts.
    static fnd::Status addTransactionTransferWithDate(DatabaseProvider& profile, fnd::Date date,
                                                      const std::string& balanceFromPk,
                                                      const std::string& balanceToPk,
                                                      double amount);
    // A balance adjustment of `amount` on the account (second amount 0).
    static fnd::Status addTransactionBalanceAdjustment(DatabaseProvider& profile, fnd::Date date,
                                                       const std::string& balancePk, double amount);
    // A monthly budget line of the category for the month of today moved by `offset` months
    // (counted from the first of today's month): from 00:00:00 GMT of the month's first day to
    // 23:59:59 GMT of its last, in the default currency and class, income as the category is.
    static fnd::Status addBudgetWithMonthOffset(DatabaseProvider& profile, int32_t offset,
                                                const std::string& categoryPk, double amount);

    // MARK: Names and amounts

    // By the first two letters of the interface language, lower-cased: "Checking" for "en",
    // "Счет в банке" for "ru", "Citibank" for anything else.
    static std::string nameOfBalanceChecking();
    // "House" for "en", else the interface language's text of "CategoryOutcome_Home".
    static std::string nameOfBalanceHouse();
    // The amounts times the factor of the profile's default currency; the same list for 1.
    static std::vector<double> amountArrayWithDefaultAmounts(DatabaseProvider& profile,
                                                             const std::vector<double>& amounts);
    // The factor of the profile's default currency.
    static double coefByCurrency(DatabaseProvider& profile);
    // The factor of a currency code: 1 for a code the table does not name.
    static double coefByCurrency(const std::string& currencyCode);
};

}  // namespace orv
