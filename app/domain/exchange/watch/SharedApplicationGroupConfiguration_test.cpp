/*
 * Checks the group's locations against a real directory tree in a test sandbox. Each test starts
 * with a generated bundle whose information dictionary names the test group, and some then switch
 * to another bundle to reach the cases without a location. The lookups run first, and the folders,
 * modes and protections they leave on disk are inspected afterwards. The bundle and the identifier
 * cached from it are shared by the whole process, so the fixture sets them before each test and
 * resets them after it.
 */
#include "app/domain/exchange/watch/SharedApplicationGroupConfiguration.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using Locations = SharedApplicationGroupConfiguration;

constexpr const char* kAppGroupTestId = "group.com.kestrix.orvane.test";

// lstat looks at the item itself and does not follow a symbolic link. The mask 07777 keeps the
// set-user-ID, set-group-ID and sticky bits beside the nine ordinary ones, so a leftover 04000
// would show up in a comparison with 0700.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Gives nullopt both for an item whose attributes cannot be read and for one without a protection.
std::optional<std::string> protectionOf(const fs::path& path) {
    auto attributes = fnd::FileManager::defaultManager().attributesOfItem(path);
    return attributes ? attributes->protection : std::nullopt;
}

class AppGroupLocationsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        // The base class goes first, because useBundleNaming writes its folder beneath root().
        SandboxTest::SetUp();
        useBundleNaming(kAppGroupTestId);
    }
    void TearDown() override {
        // Null goes back to the main bundle and drops the cached identifier, which would otherwise
        // be served to whatever test runs next in this process.
        Locations::setBundleForTesting(nullptr);
        SandboxTest::TearDown();
    }
    // A bundle whose information dictionary names `id` (or no group at all).
    void useBundleNaming(std::optional<std::string> id) {
        // The counter gives each call its own folder, "bundle-0" and then "bundle-1", so a test
        // that switches bundles never reads an earlier information dictionary.
        const fs::path folder = root() / ("bundle-" + std::to_string(bundles_++));
        fs::create_directories(folder);
        fnd::Value::Dictionary info;
        if (id) {
            info[Locations::kGroupContainerIdInfoKey] = *id;
        }
        ASSERT_TRUE(fnd::PropertyList::writeFile(fnd::Value(std::move(info)), folder / "Info.plist"));
        Locations::setBundleForTesting(std::make_shared<fnd::Bundle>(folder));
    }
    fs::path container() const { return fnd::Sandbox::appGroupContainer(kAppGroupTestId); }

private:
    int bundles_ = 0;
};

// Only the images folder is asked for. The watch folder has to appear as a by-product, with the
// same mode and protection.
TEST_F(AppGroupLocationsTest, theImagesFolderIsMadeWithItsParentUnprotectedAndPrivate) {
    const auto images = Locations::sharedImagesContainerURL();
    ASSERT_TRUE(images);
    const fs::path watchData = container() / "WatchKitData";
    EXPECT_EQ(*images, watchData / "images");
    for (const fs::path& folder : {watchData, *images}) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
        EXPECT_EQ(protectionOf(folder), std::string(fnd::kFileProtectionNone)) << folder;
    }
}

TEST_F(AppGroupLocationsTest, theFileLocationsAreComputedInTheWatchFolderWithoutMakingFiles) {
    // The locations are static members, so plain function pointers can hold them and one loop
    // covers them all.
    const struct {
        std::optional<fs::path> (*location)();
        const char* name;
    } files[] = {
        {&Locations::sharedBalancesDataURL, "balances.plist"},
        {&Locations::sharedCategoriesDataURL, "categories.plist"},
        {&Locations::sharedCurrenciesDataURL, "currencies.plist"},
        {&Locations::sharedTransactionsDataURL, "transactions.plist"},
        {&Locations::sharedExpensesPageDataURL, "expensesTab.plist"},
        {&Locations::sharedIncomesPageDataURL, "incomesTab.plist"},
        {&Locations::sharedNetWorthDataURL, "netWorth.plist"},
    };
    for (const auto& file : files) {
        const auto url = file.location();
        ASSERT_TRUE(url) << file.name;
        EXPECT_EQ(*url, container() / "WatchKitData" / file.name);
        EXPECT_FALSE(fs::exists(*url)) << file.name;
    }
    EXPECT_EQ(modeOf(container() / "WatchKitData"), 0700u);
    // Asking for files makes the watch folder but not its subfolder, which
    // sharedImagesContainerURL alone creates.
    EXPECT_FALSE(fs::exists(container() / "WatchKitData" / "images"));
}

TEST_F(AppGroupLocationsTest, withoutTheKeyEveryLocationIsNoneUntilTheKeyAppears) {
    // Replaces the bundle from SetUp and clears the identifier, so the lookups below start without
    // a group.
    useBundleNaming(std::nullopt);
    EXPECT_FALSE(Locations::groupContainerId());
    EXPECT_FALSE(Locations::sharedApplicationGroupContainerURL());
    EXPECT_FALSE(Locations::sharedWatchKitDataContainerURL());
    EXPECT_FALSE(Locations::sharedImagesContainerURL());
    EXPECT_FALSE(Locations::sharedBalancesDataURL());
    EXPECT_FALSE(Locations::sharedNetWorthDataURL());
    // The chain stops at the missing identifier, before any folder is made.
    EXPECT_FALSE(fs::exists(root() / "AppGroups" / kAppGroupTestId / "WatchKitData"));
    // A missing key is not kept: a later reading finds the group.
    useBundleNaming(kAppGroupTestId);
    EXPECT_EQ(Locations::groupContainerId(), std::string(kAppGroupTestId));
}

TEST_F(AppGroupLocationsTest, aFoundGroupIsKeptAndAGroupWithoutAContainerGivesNone) {
    EXPECT_EQ(Locations::groupContainerId(), std::string(kAppGroupTestId));
    // A group the platform cannot give a container for: every location is none.
    useBundleNaming("../escape");
    // The identifier is not empty, so it is found and kept. The lookups below fail one step later,
    // when no container can be given for it.
    EXPECT_EQ(Locations::groupContainerId(), std::string("../escape"));
    EXPECT_FALSE(Locations::sharedApplicationGroupContainerURL());
    EXPECT_FALSE(Locations::sharedImagesContainerURL());
    EXPECT_FALSE(Locations::sharedCurrenciesDataURL());
}

TEST_F(AppGroupLocationsTest, aFolderThatCannotBeMadeIsLoggedAndStillReturned) {
    // A file where the folder should be.
    fs::create_directories(container());
    // The temporary stream is closed at the end of the statement, so the regular file is complete
    // before the lookup. It occupies the folder's name, which makes the creation fail.
    std::ofstream(container() / "WatchKitData") << "x";
    // Capturing must start before the lookup, since the error is logged during that call.
    testing::LogCapture log;
    const auto folder = Locations::sharedWatchKitDataContainerURL();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, container() / "WatchKitData");
    EXPECT_EQ(log.flagOf("Error: "), kLogFlagError);
    EXPECT_TRUE(fs::is_regular_file(*folder));
}

// The fix's lines are at DEBUG, which the log service never writes: what it does shows in the
// item's mode and protection.
TEST_F(AppGroupLocationsTest, theFixGivesOneItemNoProtectionAndPrivatePermissions) {
    // The expected mode depends on the kind of item alone: 0700 for a folder, 0600 for a file. The
    // rows cover bits to remove (0777, 04755), bits to add (0644 on a folder, 0400 on a file), and
    // items where only the protection differs.
    const struct {
        bool folder;
        unsigned mode;
        const char* protection;  // null: never set
        unsigned expected;
    } cases[] = {
        {true, 0700, fnd::kFileProtectionNone, 0700},
        {true, 0777, fnd::kFileProtectionNone, 0700},
        {true, 0644, fnd::kFileProtectionNone, 0700},
        {true, 0700, fnd::kFileProtectionComplete, 0700},
        {true, 0755, nullptr, 0700},
        {true, 04755, nullptr, 0700},
        {false, 0600, fnd::kFileProtectionNone, 0600},
        {false, 0666, fnd::kFileProtectionNone, 0600},
        {false, 0755, fnd::kFileProtectionCompleteUnlessOpen, 0600},
        {false, 0400, nullptr, 0600},
    };
    auto& files = fnd::FileManager::defaultManager();
    int index = 0;
    for (const auto& item : cases) {
        // The label is built before `index` is incremented on the next line, so "case 3" and
        // "item3" belong together.
        const std::string label = "case " + std::to_string(index);
        const fs::path path = root() / ("item" + std::to_string(index++));
        fs::path inner;
        if (item.folder) {
            fs::create_directory(path);
            inner = path / "inside";
            // The inner file is made while the folder can still be entered. Some rows then give
            // the folder 0644, which has no search bit and would keep an ordinary user from
            // creating anything inside.
            std::ofstream(inner) << "x";
            ::chmod(inner.c_str(), 0644);
        } else {
            std::ofstream(path) << "x";
        }
        // Set explicitly, because the mode an item gets at creation depends on the process's
        // umask.
        ASSERT_EQ(::chmod(path.c_str(), item.mode), 0);
        if (item.protection) {
            ASSERT_TRUE(files.setAttributes(path, std::string(item.protection), std::nullopt));
        }
        Locations::fixProtectionAndPermissionsAtURL(path);
        EXPECT_EQ(modeOf(path), item.expected) << label;
        EXPECT_EQ(protectionOf(path), std::string(fnd::kFileProtectionNone)) << label;
        // `inner` stays empty for file rows, which have no contents to check.
        if (!inner.empty()) {
            EXPECT_EQ(modeOf(inner), 0644u) << label << ": the contents are left alone";
            // An inner file that never had a protection reads as nullopt, which also counts as
            // different here.
            EXPECT_NE(protectionOf(inner), std::string(fnd::kFileProtectionNone)) << label;
        }
    }
}

TEST_F(AppGroupLocationsTest, theFixOfAMissingItemMakesNothing) {
    // The missing path and the empty path both end at the first check of the fix.
    Locations::fixProtectionAndPermissionsAtURL(root() / "missing");
    Locations::fixProtectionAndPermissionsAtURL(fs::path());
    EXPECT_FALSE(fs::exists(root() / "missing"));
}

}  // namespace
}  // namespace orv
