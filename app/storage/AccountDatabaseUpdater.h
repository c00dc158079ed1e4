#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
class AccountDatabaseUpdater {
public:
    // The folder inside the documents folder where the folder clean-up puts items that belong
    // to no profile, instead of deleting them.
    static constexpr const char* kQuarantineFolderName = ".Quarantine";

    // `createdDatabase`: the list was made just now, so the documents folder holds nothing of
    // its own and is never cleared.
    AccountDatabaseUpdater(AccountDataProvider& provider, bool createdDatabase);

    // Runs every due step in order, writing the version after each.
    void updateDatabaseVersion();

    void updateDatabaseFromVersion_1();
    void updateDatabaseFromVersion_2();
    void updateDatabaseFromVersion_3();
    void updateDatabaseFromVersion_5();
    void updateDatabaseFromVersion_6();
    void updateDatabaseFromVersion_7();
    void updateDatabaseFromVersion_8();
    void updateDatabaseFromVersion_9();
    void updateDatabaseFromVersion_10();
    void updateDatabaseFromVersion_11();
    void updateDatabaseFromVersion_12();
    void updateDatabaseFromVersion_13();
    void updateDatabaseFromVersion_14();
    void updateDatabaseFromVersion_15();
    void updateDatabaseFromVersion_16();
    void updateDatabaseFromVersion_17();
    void updateDatabaseFromVersion_18();
    void updateDatabaseFromVersion_18_1();
    void updateDatabaseFromVersion_19();
    void updateDatabaseFromVersion_20();
    void updateDatabaseFromVersion_21();
    void updateDatabaseFromVersion_22();

private:
    void runStep(int version);
    // Prepares, steps and finalises; a failure is passed over.
    void run(const std::string& sql);
    // Every profile key of the list, in table order, whatever its layout.
    std::vector<std::string> profileKeys();
    // Key and name of every profile.
    std::vector<std::pair<std::string, std::string>> profileKeysAndNames();
    void moveProfileFiles(const std::filesystem::path& documents, const std::string& key);
    void moveAttachments(const std::filesystem::path& documents, const std::string& key);
    void quarantine(const std::filesystem::path& documents, const std::filesystem::path& item);

    AccountDataProvider& provider_;
    bool createdDatabase_;
};

}  // namespace orv
