/*
 * Tests the widget center against a sandboxed data folder: reload counts from several threads and
 * from two processes, scripted answers, and answers read from placed widgets. The center is one
 * object for the whole process, so the fixture resets it before and after each test. The stamp is
 * checked apart from the in-memory counts, since processes share only the file.
 */
#include "platform/widgetkit/WidgetCenter.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/foundation/testing/TestSandbox.h"
#include "platform/widgetkit/WidgetConfigurationStore.h"

namespace wk {
namespace {

class WidgetCenterTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        WidgetCenter::shared().reset();
    }
    void TearDown() override {
        WidgetCenter::shared().reset();
        // The base fixture goes last, mirroring SetUp, where it goes first.
        SandboxTest::TearDown();
    }
};

TEST_F(WidgetCenterTest, ReloadsFromSeveralThreadsAreAllCounted) {
    auto& center = WidgetCenter::shared();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&center] {
            for (int j = 0; j < 250; ++j) {
                center.reloadAllTimelines();
            }
        });
    }
    for (auto& thread : threads) {
        // The counts are read after the threads are joined, so no reload is still under way.
        thread.join();
    }
    center.reloadTimelines("GoalWidget");
    EXPECT_EQ(center.reloadAllTimelinesCount(), 1000u);
    EXPECT_EQ(center.reloadedKinds(), std::vector<std::string>{"GoalWidget"});
    // Every reload reached the data folder's stamp too.
    EXPECT_EQ(WidgetCenter::reloadStamp(), 1001u);
    center.reset();
    EXPECT_EQ(center.reloadAllTimelinesCount(), 0u);
}

// Two processes reloading at once: neither's bumps are lost, and the stamp holds one number.
TEST_F(WidgetCenterTest, ReloadsOfTwoProcessesBothReachTheStamp) {
    constexpr int kBumps = 60;
    // The child gets its own copy of the center, so its reloads show up here only through the
    // stamp file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kBumps; ++i) {
            WidgetCenter::shared().reloadTimelines("GoalWidget");
        }
        ::_exit(0);
    }
    for (int i = 0; i < kBumps; ++i) {
        WidgetCenter::shared().reloadAllTimelines();
    }
    int status = 0;
    // The stamp is read after the child has ended, when its 60 bumps and the parent's 60 make 120.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(WidgetCenter::reloadStamp(), 2u * kBumps);
}

TEST_F(WidgetCenterTest, ConfigurationsAreWhatWasScripted) {
    auto& center = WidgetCenter::shared();
    std::vector<std::vector<WidgetInfo>> answers;
    int failures = 0;
    auto record = [&](const fnd::Result<std::vector<WidgetInfo>>& answer) {
        if (answer.ok()) {
            answers.push_back(*answer);
        } else {
            ++failures;
        }
    };
    // Nothing is scripted or placed yet, so this first answer is a success with an empty list.
    center.getCurrentConfigurations(record);
    const std::vector<WidgetInfo> placed{{"GoalWidget", WidgetFamily::systemSmall},
                                         {"GoalWidget", WidgetFamily::systemMedium}};
    center.setCurrentConfigurations(placed);
    center.getCurrentConfigurations(record);
    center.setCurrentConfigurations(fnd::Error{"WidgetCenter", 1, {}});
    center.getCurrentConfigurations(record);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].empty());
    EXPECT_EQ(answers[1], placed);
    EXPECT_EQ(failures, 1);
}

// Without a scripted answer the center reports what is placed in the data folder, as another
// process placed it; a script hides the placements until reset.
TEST_F(WidgetCenterTest, PlacedWidgetsAreTheCurrentConfigurations) {
    const WidgetConfigurationStore store;
    ASSERT_TRUE(store.save({"b-medium", "Orvane_Goals_Widget", WidgetFamily::systemMedium,
                            R"({"goal":{"identifier":"G2"}})"}));
    ASSERT_TRUE(store.save({"a-small", "Orvane_Goals_Widget", WidgetFamily::systemSmall, "{}"}));
    auto current = [] {
        std::vector<WidgetInfo> shown;
        WidgetCenter::shared().getCurrentConfigurations(
            [&](const fnd::Result<std::vector<WidgetInfo>>& answer) {
                ASSERT_TRUE(answer.ok());
                shown = *answer;
            });
        return shown;
    };
    // Ordered by instance id, not by time of saving: "a-small" comes before "b-medium", which was
    // saved first.
    const std::vector<WidgetInfo> placed{{"Orvane_Goals_Widget", WidgetFamily::systemSmall},
                                         {"Orvane_Goals_Widget", WidgetFamily::systemMedium}};
    EXPECT_EQ(current(), placed);
    // An empty list is still a scripted answer, so it hides the two placements.
    WidgetCenter::shared().setCurrentConfigurations(std::vector<WidgetInfo>{});
    EXPECT_TRUE(current().empty());
    WidgetCenter::shared().reset();
    // The reset dropped the script but left the files, so removing one placement leaves the medium
    // widget.
    ASSERT_TRUE(store.remove("a-small"));
    EXPECT_EQ(current(), std::vector<WidgetInfo>{placed[1]});
}

}  // namespace
}  // namespace wk
