#pragma once

#include <optional>
#include <string>

#include "app/core/storage/DatabaseUpdater.h"
#include "platform/foundation/Date.h"

namespace orv {

// The profile-database migration steps 1 to 30: from the oldest layout (account tables per kind
// with type tables of their own, income and expense budget items with their own plan lines, the
// table `transaction`) to one category tree with separate income and expense categories, plan
// items with periodicities, the table `transactions`, currencies, payees, classes, keywords and
// the statement-import table `ofx`.
//
// Each step runs inside the driver's savepoint for that step. A statement that fails for a
// reason of its own (a column or table that exists, a table already gone) is passed over and the
// step goes on. Where rows are copied and the originals then removed (the table rebuilds of steps
// 25 and 26, the budget items that step 24 turns into plan items and transactions) the work is
// all or nothing: a failure fails the step, which the driver rolls back with the version kept.
// Groups of statements whose failure loses nothing (one type name of step 1, one budget item of
// step 9, one category of steps 28 and 29) roll back alone and the step goes on.
//
// Dates that the steps write as text are the date description (25 characters, device zone);
// texts are read with OVDateTexts::dateWithString. New keys come from the updater.
class DatabaseMigrations1to30 {
public:
    DatabaseMigrations1to30() = delete;

    // Adds steps 1 to 30 to the table (the application's table by default).
    static void registerSteps(DatabaseUpdater::StepTable& table);
    static void registerSteps();

    static void updateDatabaseFromVersion_1(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_2(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_3(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_4(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_5(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_6(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_7(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_8(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_9(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_10(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_11(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_12(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_13(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_14(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_15(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_16(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_17(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_18(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_19(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_20(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_21(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_22(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_23(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_24(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_25(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_26(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_27(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_28(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_29(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_30(DatabaseUpdater& updater);

    // Step 9: one category of the oldest tree ('' for no parent). False when the row was not
    // written.
    static bool addCategory(DatabaseUpdater& updater, const std::string& primaryKey,
                            const std::string& name, const std::string& imageName,
                            int flowType, const std::string& parentPrimaryKey);

    // Step 24: one transaction made from an open plan line, with a periodicity of its own
    // (once). False when either row was not written.
    static bool addTransactionForUpdateDatabaseFromVersion_24(
        DatabaseUpdater& updater, const std::string& primaryKey, double sum,
        const std::string& date, const std::string& transactionTypePrimaryKey,
        const std::string& cashFlowPrimaryKey, const std::string& categoryPrimaryKey,
        const std::string& classTypePrimaryKey, int transactionClassType);

    // Step 29: one income or expense copy of a category. False when the row was not written.
    static bool addCategoryForUpdateDatabaseFromVersion_29(
        DatabaseUpdater& updater, const std::string& primaryKey, const std::string& name,
        const std::string& imageName, int flowType, const std::string& defaultCashFlowPrimaryKey,
        const std::string& parentPrimaryKey, const std::string& description, int hidden,
        const std::string& currencyKey);
};

}  // namespace orv
