/*
 * Checks when owner marks are cleared, both by calling the check directly and by posting the
 * notifications that trigger it. The fixture builds handlers for a chosen user and reads the marks
 * back from the database with SQL, so a change made only in memory would not satisfy a test.
 */
#include "app/domain/banking/router/OBAccountOwnerUserIdHandler.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

// The owner marks as a fresh read of the database has them, "key=owner;" by key.
class OwnerCheckTest : public testing::RouterProfileTest {
protected:
    // The keys are fixed and in this order, so a test must bind accounts named "mine" and
    // "theirs"; two cleared marks read as "mine=;theirs=;".
    std::string storedOwners() {
        std::string all;
        for (const auto& key : {"mine", "theirs"}) {
            all +=
                std::string(key) + "=" +
                text(std::string("SELECT obAccountOwnerUserId FROM balance WHERE primaryKey = '") +
                     key + "'") +
                ";";
        }
        return all;
    }
    // No user means signed out. The invited answer holds for the fixture's own profile key alone,
    // which also checks that the handler asks about the open profile. The callback captures the
    // fixture, so a handler must not outlive it.
    std::shared_ptr<OBAccountOwnerUserIdHandler> handler(std::optional<std::string> user,
                                                         bool invited = false) {
        return OBAccountOwnerUserIdHandler::initWithOvcAuth(
            std::make_shared<testing::SignedInSession>(std::move(user)),
            [invited, this](const std::string& key) { return invited && key == profileKey; },
            accountList);
    }
};

// The rows share one pair of accounts, and the row that clears the marks has to stay last: the
// four before it expect both marks intact. Each handler is a temporary that is gone by the next
// row.
TEST_F(OwnerCheckTest, MarksAreClearedOnlyWhenNoneIsTheSignedInUsersOwn) {
    onlineBalance("mine", "harbour", OBBankHelper::kSaltedge, Balance::kCashFlow,
                  std::string("me"));
    onlineBalance("theirs", "harbour", OBBankHelper::kSaltedge, Balance::kCashFlow,
                  std::string("other"));
    const int64_t journal = journalRows();
    const struct {
        const char* name;
        std::optional<std::string> user;
        bool invited;
        std::string owners;
    } rows[] = {
        {"one account is the user's own", std::string("me"), false, "mine=me;theirs=other;"},
        {"a profile shared by another owner", std::string("newcomer"), true,
         "mine=me;theirs=other;"},
        {"signed out", std::nullopt, false, "mine=me;theirs=other;"},
        {"an empty user id", std::string(""), false, "mine=me;theirs=other;"},
        {"another user signed in", std::string("newcomer"), false, "mine=;theirs=;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        handler(row.user, row.invited)->notify();
        EXPECT_EQ(storedOwners(), row.owners);
    }
    EXPECT_EQ(journalRows(), journal) << "the marks are this device's: no journal entry";
}

TEST_F(OwnerCheckTest, TheTwoNotificationsRunTheCheckAndTheLogNamesEachAccount) {
    onlineBalance("mine", "harbour", OBBankHelper::kSaltedge, Balance::kCashFlow,
                  std::string("me"));
    onlineBalance("theirs", "harbour", OBBankHelper::kSaltedge);
    // The handler is kept in a variable because its subscriptions end when it is destroyed.
    auto check = handler(std::string("newcomer"));
    testing::LogCapture log;
    fnd::NotificationCenter::defaultCenter().post(
        std::string(notifications::kRestoreBackupNotification));
    EXPECT_EQ(storedOwners(), "mine=;theirs=;");
    EXPECT_TRUE(log.contains("OBAccountOwnerUserIdHandler: Clear ob accounts owner user id"));
    EXPECT_TRUE(
        log.contains("OBAccountOwnerUserIdHandler: remove for balance: mine, ob account: "
                     "prov-mine, owner user id: me"));
    // This account was bound without an owner, so the logged id is empty, yet it goes through the
    // clearing loop like the other.
    EXPECT_TRUE(
        log.contains("OBAccountOwnerUserIdHandler: remove for balance: theirs, ob "
                     "account: prov-theirs, owner user id: "));

    // Once the handler is gone it hears nothing.
    check.reset();
    // The mark "x" is not the user "newcomer", so a handler still listening would have cleared it.
    onlineBalance("later", "harbour", OBBankHelper::kSaltedge, Balance::kCashFlow,
                  std::string("x"));
    fnd::NotificationCenter::defaultCenter().post(
        std::string(notifications::kOVCAuthChangedNotification));
    EXPECT_EQ(text("SELECT obAccountOwnerUserId FROM balance WHERE primaryKey = 'later'"), "x");
}

}  // namespace
}  // namespace orv
