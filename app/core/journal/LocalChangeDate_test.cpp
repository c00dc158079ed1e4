// Changes made on this device while its clock stands behind the journal (it was set back, or a
// device whose clock runs ahead wrote the newest entry): the channels read the journal after
// their last-sent marks, and other devices keep a change only when it is later than the one they
// hold, so such a change must still come after everything the journal holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "platform/foundation/testing/ShiftedWallClock.h"

namespace orv {
namespace {

constexpr double kDay = 86'400;

int64_t secondOf(const std::optional<fnd::Date>& date) {
    return static_cast<int64_t>(Sync::wholeSeconds(date));
}

class LocalChangeDateTest : public testing::JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The profile whose last iCloud send the resend starts from.
        profiles = AccountDataProvider::initSharedProvider();
        ASSERT_TRUE(profiles);
        account = UserAccount::create();
        account->setPrimaryKey(profileKey);
        account->setName("Household");
        profiles->setLastAccount(account);
    }
    void TearDown() override {
        if (profiles) {
            profiles->setLastAccount(nullptr);
        }
        JournalTest::TearDown();
    }

    std::shared_ptr<Payee> addPayee(const std::string& name) {
        auto payee = makePayee(name);
        EXPECT_TRUE(payees->addObject(payee).ok()) << name;
        return payee;
    }
    SyncPtr entryOf(const std::shared_ptr<Payee>& payee) { return journal->getSync(payee->primaryKey()); }

    // The cloud engine's next page after `mark`: the keys it holds.
    std::vector<std::string> pageAfter(const SyncItemsPageIdentifier& mark) {
        std::vector<std::string> keys;
        const SyncItemsPagedData page = journal->arrayStartFromPageIdentifier(mark, 100);
        for (const auto& item : page.items()) {
            keys.push_back(item->itemId());
        }
        return keys;
    }
    // What the iCloud resend would hand over since the profile's last send.
    std::vector<std::string> iCloudResend() {
        std::vector<SyncPtr> entries;
        journal->fillArrayEditObject(entries);
        std::vector<std::string> keys;
        for (const auto& entry : entries) {
            keys.push_back(entry->itemId());
        }
        return keys;
    }
    static bool holds(const std::vector<std::string>& keys, const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    fnd::testing::ScopedShiftedWallClock wallClock;
    std::shared_ptr<AccountDataProvider> profiles;
    std::shared_ptr<UserAccount> account;
};

// Changes written while the clock ran a day ahead went out on every channel: the cloud engine's
// mark stands after the last one sent (with its row), a backup's mark at the journal's newest
// second (without a row: that whole second went inside the backup), and the profile's last
// iCloud send at that entry's date. The clock is then put right and the record changed again,
// a new one added, another deleted: each is on the next page from either mark, in the iCloud
// resend, and a device holding the record's earlier change takes it even when it refuses a
// change of the same second.
TEST_F(LocalChangeDateTest, AChangeAfterTheClockWentBackIsSentAndWinsOverTheOneBefore) {
    enum class Change { Edit, Add, Delete };
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"an edit of a record sent before", Change::Edit},
        {"a new record", Change::Add},
        {"a deletion of a record sent before", Change::Delete},
    };
    double ahead = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case runs ahead of the one before, so that its sends are the journal's newest.
        ahead += kDay;
        wallClock.clock().setOffset(ahead);
        auto sent = addPayee(std::string("Sent ") + each.name);
        addPayee(std::string("Sent after it ") + each.name);
        const SyncItemsPageIdentifier pageMark =
            *journal->arrayStartFromPageIdentifier(SyncItemsPageIdentifier("OVCSync", 0), 1000)
                 .nextPageIdentifier();
        const SyncItemsPageIdentifier backupMark("OVCSync", secondOf(journal->latelySystemDate()));
        account->setDateLastSendiCloud(journal->latelySystemDate());
        ASSERT_TRUE(pageAfter(pageMark).empty());
        const SyncPtr before = entryOf(sent);
        ASSERT_TRUE(before);

        wallClock.clock().setOffset(0);
        std::shared_ptr<Payee> changed = sent;
        switch (each.change) {
            case Change::Edit:
                sent->setName("Renamed after the clock went back");
                ASSERT_TRUE(payees->editObject(sent).ok());
                break;
            case Change::Add:
                changed = addPayee("New");
                break;
            case Change::Delete:
                ASSERT_TRUE(payees->deleteObject(sent).ok());
                break;
        }
        const SyncPtr after = entryOf(changed);
        ASSERT_TRUE(after);

        EXPECT_TRUE(holds(pageAfter(pageMark), changed->primaryKey()))
            << "dated " << Sync::dateDescription(after->systemDate()) << ", the mark at "
            << pageMark.systemDate();
        EXPECT_TRUE(holds(pageAfter(backupMark), changed->primaryKey()));
        EXPECT_TRUE(holds(iCloudResend(), changed->primaryKey()));
        if (changed == sent) {
            EXPECT_TRUE(SyncLogic::checkReceivedSyncIsNewer(*after, before.get(), true))
                << "a device holding the change before takes this one";
        }
    }
}

// The date a change takes, in whole seconds against the journal's newest entry: the clock's own
// time (to the fraction) while it is at or past that second, as always; while it stands behind,
// the next second after the newest entry, so that changes made one after another keep their
// order; the clock's time again once it has passed them.
TEST_F(LocalChangeDateTest, BehindTheJournalEachChangeTakesTheNextSecondUntilTheClockPasses) {
    wallClock.clock().setOffset(kDay);
    auto payee = addPayee("Ahead");
    const int64_t newest = secondOf(journal->latelySystemDate());

    wallClock.clock().setOffset(0);
    for (int64_t step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        payee->setName("Behind " + std::to_string(step));
        ASSERT_TRUE(payees->editObject(payee).ok());
        EXPECT_EQ(secondOf(entryOf(payee)->systemDate()), newest + step);
    }
    auto other = addPayee("Behind, another record");
    EXPECT_EQ(secondOf(entryOf(other)->systemDate()), newest + 4);

    // Past the journal again: the clock's time, fraction and all.
    wallClock.clock().setOffset(2 * kDay);
    const double from = fnd::Date::now().timeIntervalSince1970();
    payee->setName("Past it");
    ASSERT_TRUE(payees->editObject(payee).ok());
    const double to = fnd::Date::now().timeIntervalSince1970();
    const double dated = entryOf(payee)->systemDate()->timeIntervalSince1970();
    EXPECT_GE(dated, std::floor(from));
    EXPECT_LE(dated, to);
    // A change in the second of the newest entry is the clock's as well.
    auto same = addPayee("In the same second");
    const double sameDated = entryOf(same)->systemDate()->timeIntervalSince1970();
    EXPECT_GE(sameDated, dated);
    EXPECT_LE(sameDated, fnd::Date::now().timeIntervalSince1970());
}

// A change received from a device whose clock runs ahead keeps its own date; the next change of
// that record here comes after it, so the other devices take it instead of refusing it as older
// than the one they hold.
TEST_F(LocalChangeDateTest, AChangeAfterOneReceivedFromAClockAheadComesAfterIt) {
    auto payee = addPayee("Here");
    SyncPtr received = Sync::syncForItem(payee);
    const fnd::Date theirs = fnd::Date::now().addingTimeInterval(3600);
    received->setAction(Sync::kActionEdit);
    received->setSystemDate(theirs);
    received->setSourceID("OVCSync");
    payee->setName("Named on the other device");
    ASSERT_TRUE(payees->editObject(payee, {.syncFromICloud = received}).ok());
    const SyncPtr stored = entryOf(payee);
    ASSERT_TRUE(stored);
    EXPECT_EQ(secondOf(stored->systemDate()), secondOf(theirs)) << "kept as received";

    payee->setName("Named here afterwards");
    ASSERT_TRUE(payees->editObject(payee).ok());
    const SyncPtr mine = entryOf(payee);
    EXPECT_EQ(mine->sourceID(), Sync::appSourceID());
    EXPECT_TRUE(SyncLogic::checkReceivedSyncIsNewer(*mine, stored.get(), true))
        << "dated " << Sync::dateDescription(mine->systemDate()) << " after "
        << Sync::dateDescription(theirs);
}

}  // namespace
}  // namespace orv
