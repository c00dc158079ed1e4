// Device-to-device sync as people start it: on each device the More tab's sync row opens the
// sync settings, whose device-to-device button makes a backup and shows the browser of nearby
// devices; A's user taps B's row, B's user compares the code and accepts the invitation, the
// exchange runs, and each device tells how it ended in an alert over its settings. Both
// profiles then compare equal.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServiceInstanceTesting.h"
#include "app/testing/TwoInstances/PeerInstanceTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

class PeerSettingsTwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        if (previous != nullptr) previousRuntime_ = previous;
        hadRuntime_ = previous != nullptr;
        fs::create_directories(folder.path() / "runtime");
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (folder.path() / "runtime").c_str(), 1);
        a = std::make_unique<AppInstance>("A", folder.path() / "a");
        b = std::make_unique<AppInstance>("B", folder.path() / "b");
    }
    void TearDown() override {
        for (auto* instance : {a.get(), b.get()}) {
            if (instance && instance->running()) instance->quit();
        }
        if (hadRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Asks the instance until it shows the id (or, with `gone`, no longer does), a minute of
    // wall time at most; each question lets it settle, on its virtual clock's own pace.
    static bool showsSoon(AppInstance& instance, const std::string& id, bool gone = false) {
        return peer::waitUntil([&] { return instance.shows(id) != gone; }, 60);
    }
    static void tapWhenShown(AppInstance& instance, const std::string& id) {
        ASSERT_TRUE(showsSoon(instance, id)) << instance.name() << " never showed " << id;
        ASSERT_EQ(instance.send("tap " + id).answer, "ok") << instance.name() << ": " << id;
    }

    // The message of the alert on show ("" when none shows).
    static std::string alertMessage(AppInstance& instance) {
        return shownText(instance, "AlertMessage").value_or(shownText(instance, "AlertTitle").value_or(""));
    }

    // Both open the sync settings from the More tab and tap the device-to-device button (a
    // backup, then the browser over the settings); A's user taps B's row, B's user accepts the
    // invitation and, when `answer` names a choice, answers the first-sync question with it.
    // Both end on the outcome alert over their settings, saying the sync succeeded; its OK
    // leaves them on the settings.
    void syncFromTheSettings(const std::string& answer = "") {
        for (AppInstance* device : {a.get(), b.get()}) {
            for (const char* id : {"tab.4", "more.sync", "syncSettings.peers"}) {
                tapWhenShown(*device, id);
                ASSERT_FALSE(HasFatalFailure());
            }
            ASSERT_TRUE(showsSoon(*device, "peer.cancel")) << device->name() << ": no browser";
        }
        tapWhenShown(*a, "peer.row.0");
        ASSERT_FALSE(HasFatalFailure());
        tapWhenShown(*b, "peer.invitation.accept");
        ASSERT_FALSE(HasFatalFailure());
        if (!answer.empty()) {
            tapWhenShown(*b, "peer.question." + answer);
            ASSERT_FALSE(HasFatalFailure());
        }
        for (AppInstance* device : {a.get(), b.get()}) {
            ASSERT_TRUE(showsSoon(*device, "peer.outcome.ok"))
                << device->name() << ": no outcome; " << peer::status(*device).dump();
        }
        for (AppInstance* device : {a.get(), b.get()}) {
            SCOPED_TRACE(device->name());
            EXPECT_EQ(alertMessage(*device), "The profile is in sync with the other device.");
            EXPECT_FALSE(device->shows("peer.browser")) << "the browser stayed under the outcome";
            EXPECT_EQ(peer::outcomeOf(*device), "success");
            ASSERT_EQ(device->send("tap peer.outcome.ok").answer, "ok");
            EXPECT_TRUE(showsSoon(*device, "peer.outcome.ok", true)) << "the outcome stayed";
            EXPECT_TRUE(showsSoon(*device, "syncSettings.peers")) << "not back on the settings";
            for (const char* stale : {"peer.question.merge", "peer.invitation.accept", "peer.browser"}) {
                EXPECT_FALSE(device->shows(stale)) << stale << " still on show after the exchange";
            }
        }
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;

private:
    std::string previousRuntime_;
    bool hadRuntime_ = false;
};

// B is a copy of A's first start (without A's keychain: a device of its own); each side's
// expenses reach the other.
TEST_F(PeerSettingsTwoInstancesTest, OneProfileOnBothEndsEqualFromTheButtonToTheOutcome) {
    ASSERT_TRUE(a->start()) << a->error();
    peer::addExpenses(*a, "first", 1);
    ASSERT_EQ(a->quit(), 0);
    fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
    fs::remove_all(b->dataFolder() / "Library" / "Keychains");
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    peer::addExpenses(*a, "of-A", 2);
    peer::addExpenses(*b, "of-B", 1);
    const size_t before = a->send("txn list").lines.size();
    syncFromTheSettings();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), before + 1) << "B's expense reached A";
    EXPECT_EQ(b->send("txn list").lines, listA);
    peer::expectEqualProfiles(*a, *b);
}

// Two profiles that never met: B's user is asked first and replaces its profile with A's. B
// opens A's profile while its settings and the outcome stay on show.
TEST_F(PeerSettingsTwoInstancesTest, AProfileReplacedOnBKeepsTheSettingsAndTheOutcomeOnShow) {
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    peer::addExpenses(*a, "of-A", 2);
    ASSERT_EQ(b->send("profile add Household").answer.rfind("ok ", 0), 0u);
    ASSERT_EQ(b->send("account add Wallet").answer.rfind("ok ", 0), 0u);
    peer::addExpenses(*b, "of-B", 1);
    syncFromTheSettings("replace");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(b->send("txn list").lines, a->send("txn list").lines) << "B did not open A's profile";
    // B's own profile, with its expense, stays in B's list beside A's.
    peer::expectEqualProfiles(*a, *b, 1);
}

}  // namespace
}  // namespace orv::testing
