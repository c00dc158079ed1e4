#pragma once

#include <cstdint>
#include <string>

#include "app/core/storage/DatabaseUpdater.h"

namespace orv {

// The profile-database migration steps 41 to 48: the remaining date-text columns become whole
// seconds, the change journal takes its action form, users' categories that match a default one
// take the default's fixed key, categories used against their flow are split, the import
// categories move to fixed keys and the category tree is cut to two levels.
//
// Each step runs inside the driver's savepoint for that step, so "in one transaction" needs no
// statement of its own. A statement that fails for a reason of its own is passed over and the
// step goes on, except where rows are copied and their originals removed: every rebuild of step
// 41 (and its journal, copied before `deletedElements` goes) is all or nothing, and an undone
// one fails the step, which leaves the version at 41. A date text that cannot be read becomes 0
// (no date) and its row stays; one warning counts them. Each category copy of step 42 is all or
// nothing on its own: a failed one is undone alone and the step goes on.
class DatabaseMigrations41to48 {
public:
    DatabaseMigrations41to48() = delete;

    // Adds steps 41 to 48 to the table (the application's table by default).
    static void registerSteps(DatabaseUpdater::StepTable& table);
    static void registerSteps();

    // Fails when no default category tree is registered (MigrationDefaultCategories).
    static void updateDatabaseFromVersion_41(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_42(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_43(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_44(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_45(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_46(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_47(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_48(DatabaseUpdater& updater);

    // Moves every reference to category `oldKey` (transactions, child categories, plan items,
    // account category lists, keywords, and the settings' default categories once the step is
    // stored) to `newKey`; with `withCategory` the category row and its journal entry take the
    // new key as well. Each statement on its own: one that fails is passed over.
    static void replaceCategory(DatabaseUpdater& updater, const std::string& oldKey,
                                const std::string& newKey, bool withCategory);

    // Step 42's copy of category `oldKey` with flow type `flowType` (1 income, 2 expense): the
    // copy takes the transactions (`typeFilter`) and plan items (`planFilter`) of the other
    // flow, and when the category has a parent, the copy goes under a copy of the parent, which
    // also gets a copy of each of its other children. All or nothing: false when the copy was
    // undone. The filters are the step's own SQL.
    static bool createCategoryWithFlowType(DatabaseUpdater& updater, int64_t flowType,
                                           const std::string& typeFilter,
                                           const std::string& planFilter,
                                           const std::string& oldPrimaryKey,
                                           const std::string& oldParentPrimaryKey);
    // Inserts a copy of category `sourceKey` with the key, parent and flow type given. False
    // when the statement failed.
    static bool createCategoryWithFlowType(DatabaseUpdater& updater, int64_t flowType,
                                           const std::string& primaryKey,
                                           const std::string& parentPrimaryKey,
                                           const std::string& sourceKey);

    // Steps 43 and 46: the children of every category that has a parent of its own go to that
    // parent.
    static void cutCategoryTreeToTwoLevels(DatabaseUpdater& updater);
};

}  // namespace orv
