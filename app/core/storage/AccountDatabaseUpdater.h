#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/storage/ProfileFolderMoves.h"

namespace orv {

class AccountDataProvider;

// The migration of the profile list, from whatever version its `service` row carries up to
// version 23, one numbered step at a time (step N migrates from version N).
//
// Each step and the version it leaves run in one savepoint, so a step interrupted half way is
// rolled back and runs again whole at the next start. Inside a step a statement that fails is
// passed over and the step goes on. Besides the schema, early steps move the files of the
// documents folder into one hidden folder per profile and move profile passwords through the
// keychain generations of older editions into the store of salted digests (OVKeychain).
//
// The migration stops, with the version where it was, when a savepoint cannot begin or
// commit, or when a step answers false: the steps that read the profiles answer false when the
// key query fails (so files and passwords are never handled for a list that could not be
// read), and step 21 when a password could not be hashed or its digest not stored. The file
// moves of steps 3 and 7 run only for a list whose `account` table could be read.
class AccountDatabaseUpdater {
public:
    // The folder inside the documents folder where the folder clean-up puts items that belong
    // to no profile, instead of deleting them.
    static constexpr const char* kQuarantineFolderName = ProfileFolderMoves::kQuarantineFolderName;

    // `createdDatabase`: the list was made just now, so the documents folder holds nothing of
    // its own and is never cleared.
    AccountDatabaseUpdater(AccountDataProvider& provider, bool createdDatabase);

    // Runs every due step in order, writing the version after each. False when the migration
    // stopped (see above); the provider's `systemInfo` then holds the stored row again.
    bool updateDatabaseVersion();

    void updateDatabaseFromVersion_1();
    void updateDatabaseFromVersion_2();
    // False when the profiles could not be read; nothing of the folder is touched then.
    bool updateDatabaseFromVersion_3();
    void updateDatabaseFromVersion_5();
    void updateDatabaseFromVersion_6();
    // False when the profiles could not be read; nothing of the folder is touched then.
    bool updateDatabaseFromVersion_7();
    void updateDatabaseFromVersion_8();
    bool updateDatabaseFromVersion_9();
    void updateDatabaseFromVersion_10();
    void updateDatabaseFromVersion_11();
    void updateDatabaseFromVersion_12();
    void updateDatabaseFromVersion_13();
    void updateDatabaseFromVersion_14();
    void updateDatabaseFromVersion_15();
    void updateDatabaseFromVersion_16();
    bool updateDatabaseFromVersion_17();
    void updateDatabaseFromVersion_18();
    void updateDatabaseFromVersion_18_1();
    void updateDatabaseFromVersion_19();
    void updateDatabaseFromVersion_20();
    // A profile whose item is gone (moved by an earlier run of this step) keeps its stored
    // digest. The item is emptied only once the digest of its password is stored; when no
    // digest could be made or stored, nothing is stored for that profile and the answer is
    // false.
    bool updateDatabaseFromVersion_21();
    void updateDatabaseFromVersion_22();

private:
    // False when the step could not do its work.
    bool runStep(int version);
    // Prepares, steps and finalises; a failure is passed over.
    void run(const std::string& sql);
    // Every profile key of the list, in table order, whatever its layout; none when the query
    // failed. A list without an `account` table has no profiles.
    std::optional<std::vector<std::string>> profileKeys();
    // Key and name of every profile, likewise.
    std::optional<std::vector<std::pair<std::string, std::string>>> profileKeysAndNames();
    // The keys for the file moves of steps 3 and 7; none when nothing may move: the list has no
    // `account` table, or (`failed`) its query failed.
    std::optional<std::vector<std::string>> keysForFileMoves(bool& failed);
    void moveProfileFiles(const std::filesystem::path& documents, const std::string& key);
    void moveAttachments(const std::filesystem::path& documents, const std::string& key);

    AccountDataProvider& provider_;
    bool createdDatabase_;
};

}  // namespace orv
