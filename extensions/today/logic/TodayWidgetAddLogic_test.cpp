/*
 * Checks quick-adding and the shared settings by going through real files in a sandbox. The tests
 * fill the group's container and suite, call the static operations, then read the outcome back
 * through those operations or straight from the file. Profile files such as "addActions.xml" lie
 * in a folder named by the suite's "account_pk", while "category.xml" and "balance.xml" lie in the
 * container itself, so several tests set that key first. A second store on the suite's file plays
 * the application, and threads load the lists while amounts are recorded. A few checks cover
 * TodayWidgetLogic too, since it reads the same suite and opens links of the same scheme.
 */
#include "extensions/today/logic/TodayWidgetAddLogic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "extensions/today/logic/testing/TodayLogicTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/today/ExtensionContext.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The base fixture supplies `suite`, `container` and root(); this one adds only the writing of a
// category list and short-hand accounts.
class TodayWidgetAddLogicTest : public testing::TodayLogicTest {
protected:
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper, not
    // the test that called it.
    void writeCategories(const std::vector<TodayCategoryEntry>& entries) {
        ASSERT_TRUE(TodayFiles::writeArray(encodeTodayEntries(entries),
                                           container / TodayContract::kCategoryFile));
    }
    // The key doubles as the name, so one letter describes an account. The factory takes no kind,
    // so it is set afterwards: 1 marks a card, 0 an account that is none.
    static std::shared_ptr<TodayBalance> account(const std::string& key, int64_t type) {
        auto made = TodayBalance::balanceWithPrimaryKey(key, key, "", "$", 2);
        made->balanceType = type;
        return made;
    }
};

// Joins the keys so that one string shows both which accounts were chosen and their order: A, B
// and E give "ABE".
std::string keysOf(const std::vector<std::shared_ptr<TodayBalance>>& accounts) {
    std::string keys;
    for (const auto& each : accounts) {
        keys += each->primaryKey;
    }
    return keys;
}

// The suite is found once per sandbox root: the same object while the root stays, the new
// root's own once it moves (with no reset of the cached values), and one that still writes
// after its folders were removed.
TEST_F(TodayWidgetAddLogicTest, TheSuiteFollowsTheSandboxRoot) {
    // Shared pointers compare by address, so this asks for the very same object and not for an
    // equal one.
    EXPECT_EQ(TodayWidgetAddLogic::suite(), suite);
    fnd::testing::TemporaryFolder other;
    // From here on lookups resolve below the other folder; the cached suite belongs to the old
    // root and must not be handed out.
    fnd::Sandbox::setRoot(other.path());
    const auto moved = TodayWidgetAddLogic::suite();
    ASSERT_TRUE(moved);
    EXPECT_NE(moved, suite);
    // rfind with start position 0 can match at the beginning only, so this is a prefix test: the
    // new suite's file lies below the new root.
    EXPECT_EQ(moved->path().string().rfind(other.path().string(), 0), 0u) << moved->path();
    EXPECT_EQ(TodayWidgetAddLogic::suite(), moved);

    std::error_code ec;
    // The store object outlives its folders here, so the synchronize below has to make them again
    // before it can write.
    fs::remove_all(other.path() / "AppGroups", ec);
    moved->setInteger(5, TodayContract::kThemeIndexKey);
    EXPECT_TRUE(moved->synchronize());
    EXPECT_TRUE(fs::is_regular_file(moved->path()));
    // currentTheme looks the suite up by itself, so 5 shows that it reads the moved suite and not
    // the first one.
    EXPECT_EQ(TodayWidgetAddLogic::currentTheme(), 5);

    // The first root again (set anew): its suite, with what was written there.
    suite->setInteger(2, TodayContract::kThemeIndexKey);
    // The first root returns before `other` leaves scope and takes its folder along.
    fnd::Sandbox::setRoot(root());
    EXPECT_EQ(TodayWidgetAddLogic::suite(), suite);
    // The 2 was set on the first suite while the other root was in force; the 5 written there must
    // not show through.
    EXPECT_EQ(TodayWidgetAddLogic::currentTheme(), 2);
}

// A card always shows among the accounts: the first one moves to the last shown place.
TEST_F(TodayWidgetAddLogicTest, TheFirstCardMovesIntoTheShownAccounts) {
    const std::vector<std::shared_ptr<TodayBalance>> withCard = {
        account("A", 0), account("B", 0), account("C", 0), account("D", 0), account("E", 1)};
    const std::vector<std::shared_ptr<TodayBalance>> cashOnly = {account("A", 0), account("B", 0),
                                                                 account("C", 0)};
    const std::vector<std::shared_ptr<TodayBalance>> cardEarly = {
        account("A", 0), account("K", 1), account("C", 0), account("L", 1)};
    // The cases hold references, so the lists above must be named locals that outlive the table.
    struct Case {
        const std::vector<std::shared_ptr<TodayBalance>>& accounts;
        int64_t count;
        std::string keys;
    };
    // With count 3 the card E at index 4 lies beyond the shown part and takes index 2, giving
    // "ABE" in place of "ABC". Count 9 is cut to the five accounts there are. In the last list K
    // at index 1 already shows for count 3 and stays, but for count 1 it moves to index 0; the
    // second card L plays no part.
    const Case cases[] = {{withCard, 3, "ABE"},  {withCard, 5, "ABCDE"}, {withCard, 9, "ABCDE"},
                          {withCard, 1, "E"},    {withCard, 0, ""},      {cashOnly, 2, "AB"},
                          {cardEarly, 3, "AKC"}, {cardEarly, 1, "K"}};
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(TodayWidgetAddLogic::getBalanceSubArray(c.accounts, c.count)), c.keys)
            << keysOf(c.accounts) << " " << c.count;
    }
}

TEST_F(TodayWidgetAddLogicTest, ListsLoadInFileOrderWithTheirKinds) {
    // One category names a default account and the other has none, so both the present and the
    // absent key pass through the file.
    writeCategories({{"Food", "food", 100.5, 300, "C1", std::string("B1")},
                     {"Rent", "rent", 0, 0, "C2", std::nullopt}});
    // The last two fields are the decimal places and the kind. The card has 0 places and kind 1,
    // so the checks below would notice the two being swapped.
    ASSERT_TRUE(TodayFiles::writeArray(
        encodeTodayEntries(std::vector<TodayAccountEntry>{{"Wallet", "wallet", "B1", "$", 2, 0},
                                                          {"Card", "card", "B2", "€", 0, 1}}),
        container / TodayContract::kBalanceFile));
    const auto categories = TodayWidgetAddLogic::getCategoryArray();
    // A wrong size has to stop the test here, because the lines below index into the list.
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0]->name, "Food");
    EXPECT_EQ(categories[0]->factSum, 100.5);
    EXPECT_EQ(categories[0]->planSum, 300);
    EXPECT_EQ(categories[0]->defaultBalancePK, "B1");
    EXPECT_EQ(categories[1]->defaultBalancePK, std::nullopt);
    const auto accounts = TodayWidgetAddLogic::getBalanceArray();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[1]->balanceType, 1);
    EXPECT_EQ(accounts[1]->currencySymbol, "€");
    EXPECT_EQ(accounts[0]->currencyDecimalPlaces, 2);
}

// Saving 25 for a category at 100.5 leaves 125.5 in "category.xml" (others unchanged) and one
// more entry in "addActions.xml" of the folder "account_pk" names; -10 lowers it again.
TEST_F(TodayWidgetAddLogicTest, AQuickAddIsRecordedAndRaisesItsCategorysFact) {
    // The recorded entries go to the folder "PROFILE", where this test looks for them at its end.
    suite->setObject(fnd::Value("PROFILE"), TodayContract::kAccountPkKey);
    writeCategories({{"Food", "food", 100.5, 300, "C1", std::nullopt},
                     {"Rent", "rent", 7, 0, "C2", std::nullopt}});
    const auto food = TodayCategory::categoryWithPrimaryKey("C1", "Food", "food", std::nullopt,
                                                            300, 100.5);
    const auto wallet = TodayBalance::balanceWithPrimaryKey("B1", "Wallet", "wallet", "$", 2);
    ASSERT_TRUE(TodayWidgetAddLogic::saveTransactionWithCategory(*food, *wallet, 25));
    auto categories = TodayWidgetAddLogic::getCategoryArray();
    // The amounts have exact binary forms, so they can be compared without a tolerance.
    EXPECT_EQ(categories[0]->factSum, 125.5);
    EXPECT_EQ(categories[1]->factSum, 7);
    // The `food` object was built with 100.5 and is passed as const, so 115.5 shows that the
    // second save starts from the 125.5 in the file; starting from the object would give 90.5.
    ASSERT_TRUE(TodayWidgetAddLogic::saveTransactionWithCategory(*food, *wallet, -10));
    EXPECT_EQ(TodayWidgetAddLogic::getCategoryArray()[0]->factSum, 115.5);

    // Reads the file directly, since the class under test offers no reader for recorded entries.
    const auto added = decodeTodayEntries<TodayAddActionEntry>(
        TodayFiles::readArray(container / "PROFILE" / TodayContract::kAddActionsFile), "test");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].amount, 25);
    EXPECT_EQ(added[1].amount, -10);
    EXPECT_EQ(added[0].categoryPK, "C1");
    EXPECT_EQ(added[0].balancePK, "B1");
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters. The two ids must
    // differ although category and account are the same.
    EXPECT_EQ(added[0].id.size(), 36u);
    EXPECT_NE(added[0].id, added[1].id);
}

// Nothing sets "account_pk" here, so the fallback "-" serves as a real folder name below the
// container.
TEST_F(TodayWidgetAddLogicTest, WithoutAProfileKeyTheFolderIsTheDashOne) {
    const auto food = TodayCategory::categoryWithPrimaryKey("C1", "Food", "food", std::nullopt, 0, 0);
    const auto wallet = TodayBalance::balanceWithPrimaryKey("B1", "Wallet", "wallet", "$", 2);
    EXPECT_EQ(TodayWidgetAddLogic::accountPK(), "-");
    ASSERT_TRUE(TodayWidgetAddLogic::saveTransactionWithCategory(*food, *wallet, 1));
    EXPECT_TRUE(fs::exists(container / "-" / TodayContract::kAddActionsFile));
    // No list to raise: none is made.
    EXPECT_FALSE(fs::exists(container / TodayContract::kCategoryFile));
}

// Recording and raising the fact are separate outcomes: the save reports true because the entry
// was stored, even though the list could not be raised.
TEST_F(TodayWidgetAddLogicTest, AnUnreadableCategoryListIsLeftAsItIs) {
    const fs::path list = container / TodayContract::kCategoryFile;
    {
        // The inner block closes the stream, so the text is on disk before the save reads it.
        std::ofstream out(list);
        out << "not a property list";
    }
    const auto food = TodayCategory::categoryWithPrimaryKey("C1", "Food", "food", std::nullopt, 0, 0);
    const auto wallet = TodayBalance::balanceWithPrimaryKey("B1", "Wallet", "wallet", "$", 2);
    ASSERT_TRUE(TodayWidgetAddLogic::saveTransactionWithCategory(*food, *wallet, 5));
    std::ifstream in(list);
    std::stringstream text;
    text << in.rdbuf();
    // Comparing the whole text shows that the list was neither replaced by an empty one nor added
    // to.
    EXPECT_EQ(text.str(), "not a property list");
}

// A custom picture (a name over 22 characters) comes from the profile's folder only: a missing
// file gives none, never a built-in picture.
TEST_F(TodayWidgetAddLogicTest, CustomPicturesComeFromTheProfilesFolderOnly) {
    suite->setObject(fnd::Value("PROFILE"), TodayContract::kAccountPkKey);
    // 23 is the shortest length above the limit of 22, so the name just counts as a custom
    // picture.
    const std::string name(23, 'p');
    // The folder does not exist yet, which must give no picture and no error.
    EXPECT_FALSE(TodayWidgetAddLogic::imageByName(name, TodayContract::kCategoryIconsFolder));
    EXPECT_FALSE(TodayWidgetAddLogic::imageByName("", TodayContract::kCategoryIconsFolder));
    const fs::path folder = container / "PROFILE" / TodayContract::kCategoryIconsFolder;
    fs::create_directories(folder);
    // A 3 by 3 picture needs 9 pixels. PNG keeps pixels without loss, so the middle one can be
    // compared exactly after loading.
    const auto picture =
        cg::Image::imageWithPixels(3, 3, std::vector<cg::Pixel>(9, {1, 2, 3, 255}));
    ASSERT_TRUE(fnd::FileManager::defaultManager().writeAtomically(folder / (name + ".png"),
                                                                    picture->pngData()));
    const auto loaded = TodayWidgetAddLogic::imageByName(name, TodayContract::kCategoryIconsFolder);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixelAt(1, 1), (cg::Pixel{1, 2, 3, 255}));
    // Another folder's picture is not this one's.
    EXPECT_FALSE(TodayWidgetAddLogic::imageByName(name, TodayContract::kBalanceIconsFolder));
}

// The application writes the suite from its own process (here a store of its own on the same
// file); the widget's readers take in each value it writes, also one written right after the
// last, and never write: not even the widget's own change that is not yet saved.
TEST_F(TodayWidgetAddLogicTest, ReadersTakeInWhatTheApplicationWritesAndWriteNothing) {
    fnd::UserDefaults application(suite->path());
    // Sets all three keys before the one synchronize, so the readers meet them as a single new
    // version of the file.
    const auto write = [&](double stamp, const std::string& profile, bool more) {
        application.setObject(fnd::Value(fnd::Date(stamp)), TodayContract::kLastUpdateKey);
        application.setObject(fnd::Value(profile), TodayContract::kAccountPkKey);
        application.setBool(more, TodayContract::kShowMoreInBalanceKey);
        ASSERT_TRUE(application.synchronize());
    };
    // Reads the raw file and not a store, so that a rewrite by a reader shows up as a difference
    // in bytes.
    const auto fileBytes = [&] {
        std::ifstream in(suite->path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // This first round lets the widget's store load the file, so that the versions below test the
    // noticing of later changes.
    write(1766170800, "p1", false);
    EXPECT_EQ(TodayWidgetAddLogic::lastUpdateDate(), fnd::Date(1766170800));
    // A change of the widget's own, not saved: reading must not write it.
    suite->setInteger(2, TodayContract::kThemeIndexKey);
    struct Version {
        double stamp;
        const char* profile;
        bool more;
    };
    // The versions follow each other without a pause, and each changes the profile, the flag or
    // both besides the stamp, so a value kept from the version before would be caught.
    for (const Version& version : {Version{1766170801, "p1", true}, Version{1766170802, "p2", true},
                                   Version{1766170803, "p3", false}}) {
        write(version.stamp, version.profile, version.more);
        // The bytes are taken after the application's write and before the first reader, so a
        // later difference can only come from the readers.
        const std::string written = fileBytes();
        EXPECT_EQ(TodayWidgetAddLogic::lastUpdateDate(), fnd::Date(version.stamp));
        EXPECT_EQ(TodayWidgetAddLogic::accountPK(), version.profile);
        // Both classes have an accountPK of their own, and each must take in the new file.
        EXPECT_EQ(TodayWidgetLogic::accountPK(), version.profile);
        EXPECT_EQ(TodayWidgetAddLogic::needShowMoreBalance(), version.more);
        EXPECT_EQ(fileBytes(), written) << "a reader wrote the suite";
    }
    // The unsaved 2 is still there after three reloads: taking in the file must not drop the
    // widget's pending change.
    EXPECT_EQ(TodayWidgetAddLogic::currentTheme(), 2);
    application.synchronize();
    // The application's store finds no theme after synchronizing, so the widget's 2 never reached
    // the file.
    EXPECT_TRUE(application.objectForKey(TodayContract::kThemeIndexKey).isNull());
}

TEST_F(TodayWidgetAddLogicTest, SuiteSettingsHaveTheirDefaults) {
    EXPECT_EQ(TodayWidgetAddLogic::currentTheme(), 0);
    EXPECT_FALSE(TodayWidgetAddLogic::needShowMoreBalance());
    EXPECT_EQ(TodayWidgetAddLogic::lastUpdateDate(), std::nullopt);
    // The two classes differ for an absent theme: this one reports none, while the quick-add class
    // reports 0.
    EXPECT_EQ(TodayWidgetLogic::currentTheme(), std::nullopt);
    suite->setInteger(6, TodayContract::kThemeIndexKey);
    suite->setBool(true, TodayContract::kShowMoreInBalanceKey);
    suite->setObject(fnd::Value(fnd::Date(1766170800)), TodayContract::kLastUpdateKey);
    EXPECT_EQ(TodayWidgetAddLogic::currentTheme(), 6);
    EXPECT_EQ(TodayWidgetLogic::currentTheme(), 6);
    EXPECT_TRUE(TodayWidgetAddLogic::needShowMoreBalance());
    EXPECT_EQ(TodayWidgetAddLogic::lastUpdateDate(), fnd::Date(1766170800));
    // The scheme carries its "://" already, so a link is made by appending the host alone.
    EXPECT_EQ(TodayWidgetAddLogic::getUrlScheme(), "orvane-today://");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The links the widget's context opens: the new-transaction screen (with the category chosen)
// and the edit screen of an occurrence; without a context nothing is opened.
TEST_F(TodayWidgetAddLogicTest, LinksGoThroughTheWidgetsContext) {
    // A temporary file receives the links and is removed when it is closed.
    std::FILE* recorded = std::tmpfile();
    ASSERT_TRUE(recorded);
    nc::ExtensionContext::Host host;
    host.recordLinks = true;
    host.output = recorded;
    nc::ExtensionContext context(host);
    const auto food = TodayCategory::categoryWithPrimaryKey("C1", "Food", "food", std::nullopt, 0, 0);
    TodayWidgetAddLogic::addNewTransaction(&context);
    TodayWidgetAddLogic::addNewTransaction(&context, *food);
    TodayTransaction rent;
    rent.planPrimaryKey = "P1";
    // The half second shows that the date is handed over as it is, not rounded to whole seconds.
    rent.date = fnd::Date(1766170800.5);
    TodayWidgetLogic::perform(TodayTransactionAction::info(), rent, &context);
    // These two calls have no context and must add no line to the record.
    TodayWidgetAddLogic::addNewTransaction(nullptr);
    TodayWidgetLogic::perform(TodayTransactionAction::info(), rent, nullptr);
    // A stream that was written must be repositioned before it is read; this also goes back to its
    // start.
    std::rewind(recorded);
    std::string text;
    char buffer[256];
    // fgets may return a long line in pieces; appending them restores the text.
    while (std::fgets(buffer, sizeof buffer, recorded)) {
        text += buffer;
    }
    std::fclose(recorded);
    // Five calls leave three lines: the two without a context are missing, and the rest stand in
    // call order.
    EXPECT_EQ(text,
              "open-url orvane-today://tw_new_transaction\n"
              "open-url orvane-today://tw_new_transaction_C1\n"
              "open-url orvane-today://tw_edit_transaction\n");
    // The edit link carries no key or date, so the occurrence has to travel through the suite.
    EXPECT_EQ(suite->doubleForKey(TodayContract::kEditTransactionDateKey), 1766170800.5);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The widget loads its lists on the host's update queue while the main thread records quick
// adds: the cached lookups and the appends under the folder's lock lose no entry.
TEST_F(TodayWidgetAddLogicTest, LoadingBesideRecordingLosesNothing) {
    suite->setObject(fnd::Value("PROFILE"), TodayContract::kAccountPkKey);
    writeCategories({{"Food", "food", 0, 100, "C1", std::nullopt}});
    // Emptying the cache makes the threads meet in the first lookup too, not just in later uses of
    // a found value.
    TodayWidgetAddLogic::resetCachedValues();
    const auto food = TodayCategory::categoryWithPrimaryKey("C1", "Food", "food", std::nullopt, 100, 0);
    const auto wallet = TodayBalance::balanceWithPrimaryKey("B1", "Wallet", "wallet", "$", 2);
    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    std::vector<std::thread> loaders;
    for (int i = 0; i < 3; ++i) {
        // The threads use `done` and `loads` by reference, so they must be joined before these
        // leave scope.
        loaders.emplace_back([&] {
            while (!done) {
                TodayWidgetAddLogic::getCategoryArray();
                TodayWidgetAddLogic::getBalanceArray();
                TodayWidgetLogic::transactions();
                TodayWidgetAddLogic::currentTheme();
                ++loads;
            }
        });
    }
    constexpr int kAdds = 30;
    for (int i = 0; i < kAdds; ++i) {
        EXPECT_TRUE(TodayWidgetAddLogic::saveTransactionWithCategory(*food, *wallet, 1));
    }
    // The flag has to be set before joining, or the loaders would loop forever and join would not
    // return.
    done = true;
    for (auto& each : loaders) {
        each.join();
    }
    // With no finished pass the test would say nothing about loading beside recording.
    EXPECT_GT(loads.load(), 0);
    EXPECT_EQ(TodayFiles::readArray(container / "PROFILE" / TodayContract::kAddActionsFile).size(),
              size_t(kAdds));
    // Thirty amounts of 1 on a fact of 0 must give exactly 30; a lost update of the list would
    // leave less.
    EXPECT_EQ(TodayWidgetAddLogic::getCategoryArray()[0]->factSum, kAdds);
}

}  // namespace
}  // namespace orv
