/*
 * These tests run the profile settings object against real files in the sandbox and compare three
 * views of it: the dictionary in memory, the property list read back from disk, and the
 * notifications posted. Handlers come from SettingsHandler::initWithSettingsFilePath, or from
 * RecordingSettingsHandler where the call made during loading matters. Reading the file goes
 * through PropertyList and not through the handler, so a value that stayed only in memory cannot
 * pass for a saved one.
 */
#include "app/core/settings/BaseSettingsHandler.h"

#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/settings/SettingsHandler.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::NotificationCounter;
using testing::SettingsTest;
using testing::writeText;

// A profile settings object that records the budget-period adoptions it is
// asked for.
class RecordingSettingsHandler : public SettingsHandler {
public:
    // Loading starts after the constructor has finished, so the virtual adoption call made by load
    // reaches the override below. The same call made inside a base constructor would run the base
    // version.
    static std::shared_ptr<RecordingSettingsHandler> open(const fs::path& path) {
        std::shared_ptr<RecordingSettingsHandler> handler(new RecordingSettingsHandler());
        handler->load(path);
        return handler;
    }
    // Only records the arguments and does not call the inherited version, so no budget dates are
    // adopted here.
    void updateBudgetPeriodFromiCloud(bool notify, const std::string& accountPK) override {
        adoptions.emplace_back(notify, accountPK);
    }
    std::vector<std::pair<bool, std::string>> adoptions;
};

// Gives each test a profile folder whose name holds two points, which the profile key test needs:
// ".A1B2.C3" must become "A1B2C3".
class BaseSettingsHandlerTest : public SettingsTest {
protected:
    fs::path profileFolder() const { return fnd::Sandbox::documents() / ".A1B2.C3"; }
    fs::path settingsPath() const {
        return profileFolder() / BaseSettingsHandler::kSettingsFileName;
    }
    // A missing or unreadable file gives a null value, so a comparison with an expected dictionary
    // fails instead of stopping the test.
    fnd::Value readFile() const { return fnd::PropertyList::readFile(settingsPath()).valueOr({}); }
    // Makes the folder but not the settings file, so a test starts as a new profile does.
    void SetUp() override {
        SettingsTest::SetUp();
        fs::create_directories(profileFolder());
    }
};

TEST_F(BaseSettingsHandlerTest, NewProfileAnswersDefaultsAndWritesNothingUntilTheFirstSetter) {
    auto settings = SettingsHandler::initWithSettingsFilePath(settingsPath());
    EXPECT_TRUE(settings->dictionary().empty());
    EXPECT_TRUE(settings->showCategoryListHint());
    EXPECT_FALSE(settings->showiCloudVersionWarning());
    // Opening the profile and asking for defaults must leave no file behind.
    EXPECT_FALSE(fs::exists(settingsPath()));

    settings->setShowCategoryListHint(false);
    // Comparing the whole dictionary also shows that no default was written along with the hint.
    EXPECT_EQ(readFile(), fnd::Value::dictionary({{"ShowCategoryListHint", 0}}));
    // Reopening reads the file afresh.
    auto reopened = SettingsHandler::initWithSettingsFilePath(settingsPath());
    EXPECT_FALSE(reopened->showCategoryListHint());
}

TEST_F(BaseSettingsHandlerTest, UnreadableFileIsKeptAsideAndReplacedByTheHintEntry) {
    struct Case {
        const char* name;
        std::string content;
    };
    // The first content breaks off inside a key and cannot be parsed; the second is a well-formed
    // property list whose root is an array and not a dictionary.
    const Case cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Sea"},
        {"array root",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file kept aside by the previous case; otherwise the second case would count
        // two.
        fs::remove_all(profileFolder());
        writeText(settingsPath(), c.content);
        auto settings = SettingsHandler::initWithSettingsFilePath(settingsPath());
        EXPECT_EQ(settings->dictionary(), (fnd::Value::Dictionary{{"ShowCategoryListHint", 0}}));
        EXPECT_EQ(readFile(), fnd::Value::dictionary({{"ShowCategoryListHint", 0}}));
        // The unreadable content is kept beside the file, not lost.
        int asideCount = 0;
        for (const auto& entry : fs::directory_iterator(profileFolder())) {
            // Only the prefix is fixed, so the test does not depend on what follows the hyphen.
            if (entry.path().filename().string().starts_with("SettingsData.plist.unreadable-")) {
                ++asideCount;
                std::ifstream in(entry.path());
                std::string kept((std::istreambuf_iterator<char>(in)), {});
                EXPECT_EQ(kept, c.content);
            }
        }
        EXPECT_EQ(asideCount, 1);
    }
}

TEST_F(BaseSettingsHandlerTest, ProfileKeyDropsEveryPointAndAdoptionRunsQuietlyOnLoad) {
    auto settings = RecordingSettingsHandler::open(settingsPath());
    EXPECT_EQ(settings->accountPrimaryKey(), "A1B2C3");
    // An assertion, because the next lines index the first element. Exactly one adoption is
    // expected for one load.
    ASSERT_EQ(settings->adoptions.size(), 1u);
    EXPECT_FALSE(settings->adoptions[0].first);
    EXPECT_EQ(settings->adoptions[0].second, "A1B2C3");
}

TEST_F(BaseSettingsHandlerTest, SaveModesWriteTheFileAndNotifyOnlyWhenAsked) {
    auto settings = SettingsHandler::initWithSettingsFilePath(settingsPath());
    NotificationCounter updates(BaseSettingsHandler::kUpdateSettingsNotification);
    bool fileWrittenBeforeNotice = false;
    // The observer reads the file while the notice is being delivered. The flag turns true only if
    // the value 3 is already on disk then, which proves that the write comes before the post.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        BaseSettingsHandler::kUpdateSettingsNotification, [&](const fnd::Notification&) {
            fileWrittenBeforeNotice = readFile()["Key"] == fnd::Value(3);
        });

    // Setting a value this way changes memory only; the explicit save that follows puts it in the
    // file. The counts below therefore belong to the save calls alone.
    settings->setValueForKey(fnd::Value(1), "Key");
    settings->saveData(false);
    EXPECT_EQ(readFile()["Key"], fnd::Value(1));
    EXPECT_EQ(updates.count, 0);

    settings->setValueForKey(fnd::Value(2), "Key");
    settings->saveDataQuiet();
    EXPECT_EQ(readFile()["Key"], fnd::Value(2));
    EXPECT_EQ(updates.count, 0);

    settings->setValueForKey(fnd::Value(3), "Key");
    settings->saveData(true);
    EXPECT_EQ(updates.count, 1);
    EXPECT_TRUE(fileWrittenBeforeNotice);
    // The observer refers to local variables, so it must be gone before they are.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);

    // A null value removes the key from memory and, at the next save, the file.
    settings->setValueForKey(fnd::Value(), "Key");
    settings->saveData(false);
    EXPECT_EQ(readFile().find("Key"), nullptr);
}

TEST_F(BaseSettingsHandlerTest, ThreadsSavingAtOnceLeaveTheFileEqualToMemory) {
    auto settings = SettingsHandler::initWithSettingsFilePath(settingsPath());
    // Each round every thread changes its own key and saves at the same
    // moment, so saves queue behind each other's writes; whichever write
    // lands last must hold every change.
    const char* keys[] = {"first", "second", "third",   "fourth",
                          "fifth", "sixth",  "seventh", "eighth"};
    // Enough content that a write takes a while and the others queue up.
    for (int i = 0; i < 500; ++i) {
        settings->setValueForKey(fnd::Value("filler"), "filler" + std::to_string(i));
    }
    for (int round = 0; round < 80; ++round) {
        // A latch can be used once, so each round needs a new one. It opens when all eight threads
        // have arrived, which makes their changes and saves overlap.
        std::latch start(std::size(keys));
        std::vector<std::thread> savers;
        for (size_t i = 0; i < std::size(keys); ++i) {
            // The index is captured by value because the loop goes on changing it; the latch and
            // the settings outlive the threads, which are joined below.
            savers.emplace_back([&, i] {
                start.arrive_and_wait();
                settings->setValueForKey(fnd::Value(round), keys[i]);
                // Even threads use saveData and odd ones saveDataQuiet, so the two ways of saving
                // also race each other.
                i % 2 == 0 ? settings->saveData(false) : settings->saveDataQuiet();
            });
        }
        for (auto& saver : savers) {
            saver.join();
        }
        // All savers are joined, so no write is under way. If an older copy had been written last
        // in round 5, some key would still hold 4 in the file and 5 in memory.
        ASSERT_EQ(readFile(), fnd::Value(settings->dictionary())) << "round " << round;
    }
}

TEST_F(BaseSettingsHandlerTest, SaveWhileLockedStripsProtectionFirst) {
    auto settings = SettingsHandler::initWithSettingsFilePath(settingsPath());
    // The first save creates the file, which must exist before its protection can be set.
    settings->setShowCategoryListHint(true);
    auto& files = fnd::FileManager::defaultManager();
    ASSERT_TRUE(files.setAttributes(settingsPath(), "NSFileProtectionComplete", 0600u).ok());
    // Simulates a locked device for the one save below, and is undone before the file is examined.
    fnd::ProtectedData::setAvailable(false);
    settings->setShowCategoryListHint(false);
    fnd::ProtectedData::setAvailable(true);
    auto attributes = files.attributesOfItem(settingsPath());
    ASSERT_TRUE(attributes.ok());
    // An absent protection attribute counts as no protection.
    EXPECT_NE(attributes->protection.value_or("NSFileProtectionNone"), "NSFileProtectionComplete");
    EXPECT_EQ(readFile(), fnd::Value::dictionary({{"ShowCategoryListHint", 0}}));
}

TEST_F(BaseSettingsHandlerTest, WriteFailureKeepsTheValueInMemory) {
    // The ".missing" folder is not created, so the write fails. The value set is false because the
    // default is true: reading false back proves that memory kept it.
    auto settings = SettingsHandler::initWithSettingsFilePath(fnd::Sandbox::documents() /
                                                              ".missing" / "SettingsData.plist");
    settings->setShowCategoryListHint(false);
    EXPECT_FALSE(settings->showCategoryListHint());
}

TEST_F(BaseSettingsHandlerTest, DefaultHandlerIsTheOpenProfilesObject) {
    EXPECT_EQ(BaseSettingsHandler::defaultBaseSettingHandler(), nullptr);
    auto settings = SettingsHandler::initWithSettingsFilePath(settingsPath());
    // Puts the object in the test environment's place for the open profile's settings, where the
    // lookup finds it.
    env().settings = settings;
    EXPECT_EQ(BaseSettingsHandler::defaultBaseSettingHandler(), settings);
}

TEST_F(BaseSettingsHandlerTest, PlatformLocaleChangeIsPassedOnAsynchronouslyOnTheMainQueue) {
    // No handler is built in this test, so the class set-up that a constructor would run is called
    // directly.
    BaseSettingsHandler::initialize();
    NotificationCounter changes(InterfaceLanguage::kCurrentLocaleDidChangeNotification);
    fnd::NotificationCenter::defaultCenter().post(fnd::kCurrentLocaleDidChangeNotification);
    // Still zero right after the post, so the notice is not passed on within the same call; it
    // arrives once the main queue is drained.
    EXPECT_EQ(changes.count, 0);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(changes.count, 1);
}

}  // namespace
}  // namespace orv
