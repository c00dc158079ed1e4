#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/storage/DatabaseUpdater.h"
#include "platform/foundation/Date.h"

namespace orv {

// The profile-database migration steps 49 to 79 (there is no step 65): online-banking and
// direct-connect columns, split lines, the numeric transaction type, indexes, goals and online
// category matches; icon renumbering, plan dates moved to UTC midnight, percent escapes cleaned
// out of file names, one pruning of automatic backups and the conversion of old online-banking
// import ids.
//
// Each step runs inside the driver's savepoint for that step, so "in one transaction" needs
// no statement of its own. A statement that fails for a reason of its own is passed over and
// the step goes on, except where a table is rebuilt: a rebuild (rename, create, copy, drop) is
// all or nothing, so a copy that fails never drops the old rows, and a rebuild that had to be
// undone fails its step, as a hard failure of SQLite does (see DatabaseUpdater). Step 74 also
// fails when its conversion fails. The steps from 80 on are in DatabaseMigrationsFrom80.
class DatabaseMigrations49to79 {
public:
    DatabaseMigrations49to79() = delete;

    // Adds steps 49 to 79 to the table (the application's table by default).
    static void registerSteps(DatabaseUpdater::StepTable& table);
    static void registerSteps();

    static void updateDatabaseFromVersion_49(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_50(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_51(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_52(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_53(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_54(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_55(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_56(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_57(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_58(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_59(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_60(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_61(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_62(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_63(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_64(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_66(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_67(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_68(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_69(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_70(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_71(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_72(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_73(DatabaseUpdater& updater);
    // False stops the migration with the version left at 74.
    static bool updateDatabaseFromVersion_74(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_75(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_76(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_77(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_78(DatabaseUpdater& updater);
    static void updateDatabaseFromVersion_79(DatabaseUpdater& updater);

    // Step 55: the seconds to add to a plan date (none for no date) so that it lands on UTC
    // midnight, for a periodicity of calendar unit `unit`; `isEnd` for an end date.
    static int64_t secondsFromGMT(std::optional<fnd::Date> date, uint64_t unit, bool isEnd);
    // Step 55: the calendar unit of a periodicity type (2 week, 5 year, else month).
    static uint64_t unitFromPeriodicity(int64_t periodicityType);

    // Step 56: the new icon number of an old one (101 to 140 move; others stay).
    static int64_t newIconIndexForOldIndex(int64_t oldIndex);
    // Step 56: rewrites one icon number in one of `balance`, `category`, `classType`, `payee`.
    static void updateIconForTable(DatabaseUpdater& updater, const std::string& table,
                                   int64_t oldIcon, int64_t newIcon);

    // Step 58, after its indexes: removes percent escapes from the names of the custom icon
    // images and the attachment images of the profile folder. Database rows are not changed.
    static void clearPercentsInAttachmentAndGuideImages(const std::filesystem::path& accountPath);
};

}  // namespace orv
