#pragma once

// Kill tests of imports: a child test process imports a file into a profile of the sandbox's
// data folder and is killed at a fault point of the import's write path; the parent then opens
// the profile again and looks at what the import left.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/domain/import/ofx/ImportFollowUp.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/Sandbox.h"

namespace orv::testing {

// Where a child import is killed: at the count-th time it reaches the fault point, its lines
// written perCommit a transaction; storedAfter is the number of lines the killed import leaves.
struct ImportKill {
    const char* point;
    int count;
    size_t perCommit;
    int64_t storedAfter;

    std::string describe() const {
        return std::string(point) + " #" + std::to_string(count) + ", " +
               std::to_string(perCommit) + " a transaction";
    }
};

// The follow-up marks of imports left in a profile's folder.
inline size_t importFollowUpMarks(const std::filesystem::path& profileFolder) {
    size_t found = 0;
    for (const auto& item : std::filesystem::directory_iterator(profileFolder)) {
        found += item.path().filename().string().rfind(".importFollowUp-", 0) == 0;
    }
    return found;
}

// Puts the pristine copy back as the (closed) profile's database, with no journal or mark of an
// earlier run left beside it.
inline void putBackPristineDatabase(const std::filesystem::path& database,
                                    const std::filesystem::path& pristine) {
    namespace fs = std::filesystem;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        fs::remove(database.string() + suffix);
    }
    for (const auto& item : fs::directory_iterator(database.parent_path())) {
        if (item.path().filename().string().rfind(".importFollowUp-", 0) == 0) {
            fs::remove(item.path());
        }
    }
    fs::copy_file(pristine, database);
}

// Runs the child test `childTest` on the profile `profileKey` and the file `statement`, and
// expects it killed where `kill` says.
inline void runKilledImport(const std::string& childTest, const std::string& profileKey,
                            const ImportKill& kill, const std::filesystem::path& statement) {
    fnd::testing::ChildTestProcess child(
        childTest, {{"ORV_KILL_ROOT", fnd::Sandbox::root().string()},
                    {"ORV_KILL_KEY", profileKey},
                    {"ORV_KILL_POINT", kill.point},
                    {"ORV_KILL_COUNT", std::to_string(kill.count)},
                    {"ORV_KILL_PER_COMMIT", std::to_string(kill.perCommit)},
                    {"ORV_KILL_STATEMENT", statement.string()}});
    ASSERT_TRUE(child.started());
    EXPECT_FALSE(child.wait()) << "the point was not reached";
}

// The child's side: the profile of the data folder it was given (opened, with its default
// currency), the file to import, and the kill it arms.
class ImportKillChild {
public:
    ImportKillChild() {
        if (!root_.empty()) {
            opened_.emplace(root_, fnd::testing::childEnvironment("ORV_KILL_KEY"));
            if (opened_->provider) {
                useDefaultCurrency(*opened_->provider);
            }
        }
    }

    std::shared_ptr<DatabaseProvider> provider() const {
        return opened_ ? opened_->provider : nullptr;
    }
    const std::filesystem::path& statement() const { return statement_; }

    // Writes the lines the given number a transaction and kills the process at the point.
    static void arm() {
        const std::string point = fnd::testing::childEnvironment("ORV_KILL_POINT");
        const int count = std::atoi(fnd::testing::childEnvironment("ORV_KILL_COUNT").c_str());
        ImportFollowUps::setLinesPerCommit(static_cast<size_t>(
            std::atoi(fnd::testing::childEnvironment("ORV_KILL_PER_COMMIT").c_str())));
        // The count alone ends a transaction, however slow the machine.
        ImportFollowUps::setBatchTime(std::chrono::hours(1));
        FaultPoints::setHandler([point, count, reached = 0](const std::string& name) mutable {
            if (name == point && ++reached == count) {
                std::raise(SIGKILL);
            }
            return true;
        });
    }

private:
    std::filesystem::path root_ = fnd::testing::childEnvironment("ORV_KILL_ROOT");
    std::filesystem::path statement_ = fnd::testing::childEnvironment("ORV_KILL_STATEMENT");
    std::optional<ProfileOfFolder> opened_;
};

}  // namespace orv::testing
