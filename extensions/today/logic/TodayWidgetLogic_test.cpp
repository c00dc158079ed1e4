/*
 * Exercises the widget's payment logic against real files and a real defaults suite in a folder
 * that each test has to itself. A test writes the reminder list or sets suite keys, calls the
 * static functions of TodayWidgetLogic, and then reads the list, the recorded actions and the
 * suite back to compare them with what it expects. The logic is handed no paths: it finds the
 * container, the profile folder and the suite itself, so the fixture's set-up must have run first.
 * Device metrics and the sandbox root are shared by the whole process, and the tests that change
 * them put them back.
 */
#include "extensions/today/logic/TodayWidgetLogic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "extensions/today/logic/testing/TodayLogicTestSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Kind = TodayTransactionAction::Kind;

class TodayWidgetLogicTest : public testing::TodayLogicTest {
protected:
    // Fills in only the name, date and plan key of the entry; the other fields keep their
    // defaults, so the actions under test have to work from these three.
    TodayTransaction item(const TodayReminderEntry& entry) const {
        TodayTransaction made;
        made.name = entry.name;
        made.date = fnd::Date(entry.date);
        made.planPrimaryKey = entry.planpk;
        return made;
    }
    // The folder is worked out on each call from the account key in the suite, so set that key
    // before the action is performed; changing it in between would make this read another
    // profile's file.
    std::vector<TodayActionEntry> actions() const {
        return decodeTodayEntries<TodayActionEntry>(
            TodayFiles::readArray(profileFolder() / TodayContract::kActionsFile), "test");
    }
    // Reads raw bytes, so that comparing two results shows any rewrite that changed the file, even
    // one that decodes to the same entries. A file that cannot be opened gives an empty string.
    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<TodayTransaction>>& items) {
    std::vector<std::string> names;
    for (const auto& each : items) {
        names.push_back(each->name);
    }
    return names;
}

// The horizon ends at the last second of the day "notification_days_count" days after today;
// overdue entries stay, equal dates keep their file order.
TEST_F(TodayWidgetLogicTest, TheListReachesTheLastSecondOfTheHorizonsDay) {
    // The entries are written out of date order, so the expected lists also prove the sorting. P5
    // lies at 23:59:59 of the seventh day and P6 one second later at midnight, so a horizon of 7
    // days must take the first and drop the second.
    writeReminders({reminder("in 8 days", "P1", dayAfter(8, 60)),
                    reminder("tomorrow", "P2", dayAfter(1, 43200)),
                    reminder("today late", "P3", dayAfter(1) - 1),
                    reminder("yesterday", "P4", dayAfter(-1, 43200)),
                    reminder("7th day end", "P5", dayAfter(8) - 1),
                    reminder("8th day start", "P6", dayAfter(8)),
                    reminder("tomorrow too", "P7", dayAfter(1, 43200))});
    struct Case {
        int64_t days;
        std::vector<std::string> names;
    };
    // With 0 days the list ends at 23:59:59 today: "today late" is exactly on that second and
    // stays, while the two entries at noon tomorrow need a horizon of 1. P1 and P6 are beyond the
    // horizon in all three cases.
    const Case cases[] = {
        {0, {"yesterday", "today late"}},
        {1, {"yesterday", "today late", "tomorrow", "tomorrow too"}},
        {7, {"yesterday", "today late", "tomorrow", "tomorrow too", "7th day end"}},
    };
    for (const auto& c : cases) {
        suite->setInteger(c.days, TodayContract::kNotificationDaysCountKey);
        EXPECT_EQ(namesOf(TodayWidgetLogic::transactions()), c.names) << c.days;
    }
}

TEST_F(TodayWidgetLogicTest, AnEntryLackingANeededKeyIsSkippedAndAMissingPlanKeyReadsEmpty) {
    auto withoutImage = reminder("no image", "P1", dayAfter(0, 60)).toValue();
    auto dictionary = *withoutImage.dictionary();
    dictionary.erase("image");
    // The key itself is erased below, so the entry has no planpk at all, which is a different
    // input from a planpk holding an empty text.
    auto withoutPlan = reminder("no plan", "", dayAfter(0, 120)).toValue();
    auto planless = *withoutPlan.dictionary();
    planless.erase("planpk");
    // Written directly and not through writeReminders, which takes whole entries and so offers no
    // way to leave a key out.
    ASSERT_TRUE(TodayFiles::writeArray({fnd::Value(dictionary), fnd::Value(planless)},
                                       container / TodayContract::kNotificationsFile));
    const auto items = TodayWidgetLogic::transactions();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->name, "no plan");
    EXPECT_EQ(items[0]->planPrimaryKey, "");
    // The kept entry is second in the file but has index 0: the index counts the items that were
    // kept, not the places in the file.
    EXPECT_EQ(items[0]->index, 0);
}

TEST_F(TodayWidgetLogicTest, RowsFollowTheLongerScreenSideAndANegativeCountHidesThem) {
    // These settings belong to the process and not to the fixture, so they are saved here and
    // restored after the loop. The loop uses EXPECT and not ASSERT, because an early return would
    // leave a changed screen to later tests.
    const double side = fnd::Device::screenLongerSide();
    const auto idiom = fnd::Device::userInterfaceIdiom();
    struct Case {
        fnd::UserInterfaceIdiom idiom;
        double height;
        std::optional<int64_t> stored;
        TodayTransactionsCount count;
    };
    // The stored number does not set the number of rows: on a height of 667 both a stored 3 and no
    // value give 8, and a stored 0 on 812 still gives 11. The stored -1 is what turns the rows
    // off.
    const Case cases[] = {
        {fnd::UserInterfaceIdiom::Phone, 667, 3, TodayTransactionsCount::custom(8)},
        {fnd::UserInterfaceIdiom::Phone, 667, -1, TodayTransactionsCount::none()},
        {fnd::UserInterfaceIdiom::Phone, 667, std::nullopt, TodayTransactionsCount::custom(8)},
        {fnd::UserInterfaceIdiom::Phone, 568, 3, TodayTransactionsCount::custom(6)},
        {fnd::UserInterfaceIdiom::Phone, 812, 0, TodayTransactionsCount::custom(11)},
        {fnd::UserInterfaceIdiom::Pad, 1024, 3, TodayTransactionsCount::custom(15)},
    };
    for (const auto& c : cases) {
        fnd::Device::setUserInterfaceIdiom(c.idiom);
        fnd::Device::setScreenLongerSide(c.height);
        if (c.stored) {
            suite->setInteger(*c.stored, TodayContract::kShowTransactionsCountKey);
        } else {
            // The case before this one stored -1, which would otherwise still be there and hide
            // the rows.
            suite->removeObjectForKey(TodayContract::kShowTransactionsCountKey);
        }
        EXPECT_EQ(TodayWidgetLogic::transactionsCount(), c.count) << c.height;
    }
    fnd::Device::setScreenLongerSide(side);
    fnd::Device::setUserInterfaceIdiom(idiom);
}

// Later by 3 on an item dated today at 18:00: the list keeps one entry of the plan, at
// midnight three days ahead, and the action is appended with its own id.
TEST_F(TodayWidgetLogicTest, LaterMovesTheEntryToMidnightOfTheTargetDay) {
    const auto today = reminder("Rent", "P1", dayAfter(0, 18 * 3600));
    const auto other = reminder("Gym", "P2", dayAfter(0, 18 * 3600));
    // Both entries are at 18:00 and differ in plan, so the second shows that the action leaves
    // other plans alone.
    writeReminders({today, other});
    suite->setObject(fnd::Value("PROFILE"), TodayContract::kAccountPkKey);
    TodayWidgetLogic::perform(TodayTransactionAction::later(3), item(today), nullptr);
    auto moved = today;
    // Only the date changes, and the 18 hours are dropped: today plus 64800 seconds becomes day 3
    // plus 0. The moved entry is expected in its old place, ahead of the Gym entry that is now
    // earlier, so the file is not sorted again.
    moved.date = dayAfter(3);
    EXPECT_EQ(reminders(), (std::vector<TodayReminderEntry>{moved, other}));
    const auto recorded = actions();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].type, TodayActionEntry::kReschedule);
    EXPECT_EQ(recorded[0].param, 3);
    EXPECT_EQ(recorded[0].pk, "P1");
    // The action keeps the date the item had before the move; the target day is given by the param
    // of 3 alone.
    EXPECT_EQ(recorded[0].date, today.date);
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(recorded[0].id.size(), 36u);
    EXPECT_TRUE(fs::exists(container / "PROFILE" / TodayContract::kActionsFile));
}

TEST_F(TodayWidgetLogicTest, EachActionChangesTheListAsTheApplicationWill) {
    // The first four entries are one plan on four successive days. "other" has the very date of
    // "second", so matching by date without the plan would remove it too and fail the test.
    const std::vector<TodayReminderEntry> list = {
        reminder("first", "P1", dayAfter(-1, 100)), reminder("second", "P1", dayAfter(0, 100)),
        reminder("third", "P1", dayAfter(1, 100)),  reminder("fourth", "P1", dayAfter(2, 100)),
        reminder("other", "P2", dayAfter(0, 100))};
    // `acted` and the numbers in `kept` are positions in `list`; `type` and `param` are what the
    // recorded action must hold.
    struct Case {
        const char* name;
        TodayTransactionAction action;
        size_t acted;
        std::vector<size_t> kept;
        int64_t type;
        int64_t param;
    };
    // Deleting all from "second" removes positions 1, 2 and 3 but keeps 0, the earlier occurrence
    // of the same plan. Deleting one, or paying, takes out just the occurrence acted on; the param
    // of 1 or 0 tells the two deletions apart, as both have type 3.
    const Case cases[] = {
        {"delete all", TodayTransactionAction::remove(true), 1, {0, 4}, 3, 1},
        {"delete one", TodayTransactionAction::remove(false), 1, {0, 2, 3, 4}, 3, 0},
        {"paid", TodayTransactionAction::paid(), 2, {0, 1, 3, 4}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeReminders(list);
        // Actions are appended, so a file left from the previous case would make the count below
        // exceed 1. Removing a file that does not exist is no error, which covers the first case.
        fs::remove(profileFolder() / TodayContract::kActionsFile);
        TodayWidgetLogic::perform(c.action, item(list[c.acted]), nullptr);
        std::vector<TodayReminderEntry> expected;
        for (size_t at : c.kept) {
            expected.push_back(list[at]);
        }
        EXPECT_EQ(reminders(), expected);
        const auto recorded = actions();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].type, c.type);
        EXPECT_EQ(recorded[0].param, c.param);
        EXPECT_EQ(recorded[0].date, list[c.acted].date);
    }
}

// Info hands the occurrence over through the suite and changes neither file; without a profile
// key the actions go to the "-" folder.
TEST_F(TodayWidgetLogicTest, InfoWritesTheOccurrenceToTheSuiteOnly) {
    // The quarter of a second checks that the date passes through the suite as a double without
    // being rounded; 0.25 has an exact binary form, so the comparison can be exact.
    const auto entry = reminder("Rent", "P1", dayAfter(0, 43200.25));
    writeReminders({entry});
    const std::string before = contents(container / TodayContract::kNotificationsFile);
    TodayWidgetLogic::perform(TodayTransactionAction::info(), item(entry), nullptr);
    EXPECT_EQ(contents(container / TodayContract::kNotificationsFile), before);
    EXPECT_FALSE(fs::exists(container / "-" / TodayContract::kActionsFile));
    // A second object opened on the same path reads the values, so they must be visible beyond the
    // object the logic wrote through.
    auto other = fnd::UserDefaults(suite->path());
    EXPECT_EQ(other.stringForKey(TodayContract::kEditTransactionPlanPkKey), "P1");
    EXPECT_EQ(other.doubleForKey(TodayContract::kEditTransactionDateKey), entry.date);

    // The same item, now paid, does create the file, which shows that the check for its absence
    // above looked in the right place.
    TodayWidgetLogic::perform(TodayTransactionAction::paid(), item(entry), nullptr);
    EXPECT_TRUE(fs::exists(container / "-" / TodayContract::kActionsFile));
}

// The suite the logic reads and writes follows the sandbox root: the new root's at once, and the
// first root's again when it is set anew, each with what it holds.
TEST_F(TodayWidgetLogicTest, TheSuiteFollowsTheSandboxRoot) {
    suite->setInteger(2, TodayContract::kThemeIndexKey);
    EXPECT_EQ(TodayWidgetLogic::currentTheme(), 2);

    fnd::testing::TemporaryFolder other;
    // resetCachedValues is deliberately not called here: the logic has to notice the new root by
    // itself.
    fnd::Sandbox::setRoot(other.path());
    EXPECT_EQ(TodayWidgetLogic::currentTheme(), std::nullopt);
    const auto moved = TodayWidgetAddLogic::suite();
    ASSERT_TRUE(moved);
    ASSERT_NE(moved, suite);
    moved->setInteger(5, TodayContract::kThemeIndexKey);
    EXPECT_EQ(TodayWidgetLogic::currentTheme(), 5);
    const auto entry = reminder("Rent", "P1", dayAfter(0, 3600));
    TodayWidgetLogic::perform(TodayTransactionAction::info(), item(entry), nullptr);
    EXPECT_EQ(moved->stringForKey(TodayContract::kEditTransactionPlanPkKey), "P1");
    // The first suite must stay without the key, or the hand-over would have reached both roots.
    EXPECT_EQ(suite->stringForKey(TodayContract::kEditTransactionPlanPkKey), std::nullopt);

    // `other` goes away with the test body, so the root is set back before that. The theme of 2
    // was stored before the switch and must be found again.
    fnd::Sandbox::setRoot(root());
    EXPECT_EQ(TodayWidgetLogic::currentTheme(), 2);
}

// A list that cannot be read while an action is recorded stays as it is (the application's
// next save replaces it); the action is recorded all the same.
TEST_F(TodayWidgetLogicTest, AnUnreadableListIsLeftAsItIs) {
    const fs::path list = container / TodayContract::kNotificationsFile;
    {
        // The inner block closes the stream, so the cut-off text is on disk before it is read
        // below. It ends inside a dictionary, so it is no complete property list.
        std::ofstream out(list);
        out << "<plist><array><dict><key>name";
    }
    const std::string before = contents(list);
    EXPECT_TRUE(TodayWidgetLogic::saveAction(1, item(reminder("Rent", "P1", 100)), 0));
    EXPECT_EQ(contents(list), before);
    EXPECT_EQ(actions().size(), 1u);
}

TEST_F(TodayWidgetLogicTest, ACustomRowPictureWithoutItsFileGivesNone) {
    suite->setObject(fnd::Value("PROFILE"), TodayContract::kAccountPkKey);
    const std::string name(36, 'c');
    // Neither the icons folder nor the file exists yet, so the result must be empty and not an
    // error.
    EXPECT_FALSE(TodayWidgetLogic::image(name, {30, 30}));
    EXPECT_FALSE(TodayWidgetLogic::image("", {30, 30}));
    const fs::path icons = container / "PROFILE" / TodayContract::kIconsFolder;
    fs::create_directories(icons);
    // 4 by 2 needs 8 pixels. The shape differs from the square asked for, so the size check below
    // shows that the result has the requested 30 by 30 and not the file's own size.
    const auto picture =
        cg::Image::imageWithPixels(4, 2, std::vector<cg::Pixel>(8, {9, 9, 9, 255}));
    ASSERT_TRUE(fnd::FileManager::defaultManager().writeAtomically(icons / (name + ".png"),
                                                                    picture->pngData()));
    // The same name gave nothing a moment ago, so a failed lookup must not be remembered.
    const auto shown = TodayWidgetLogic::image(name, {30, 30});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), (fnd::Size{30, 30}));
}

}  // namespace
}  // namespace orv
