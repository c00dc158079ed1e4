#include "platform/widgetkit/WidgetCenter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace wk {
namespace {

class WidgetCenterTest : public ::testing::Test {
protected:
    void SetUp() override { WidgetCenter::shared().reset(); }
    void TearDown() override { WidgetCenter::shared().reset(); }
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
        thread.join();
    }
    center.reloadTimelines("GoalWidget");
    EXPECT_EQ(center.reloadAllTimelinesCount(), 1000u);
    EXPECT_EQ(center.reloadedKinds(), std::vector<std::string>{"GoalWidget"});
    center.reset();
    EXPECT_EQ(center.reloadAllTimelinesCount(), 0u);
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

}  // namespace
}  // namespace wk
