/*
 * Checks the single-choice list inside a real window and navigation stack: which row carries the
 * mark, what a tap hands to the handler, and how a help text changes the table. The fixture's push
 * configures a list, shows it and returns it, while its handler collects the values in chosen_.
 * Tests that show several lists pop the old one or let a tap close it before the next push.
 */
#include "app/features/settings/DetailSettingsViewController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/features/settings/testing/SettingsScreensTestFixture.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class DetailSettingsViewControllerTest : public testing::SettingsScreensTest {
protected:
    // The base fixture is set up first, since the screen size and the shell used here come from
    // it. The window must be visible and the queue idle before a list is pushed.
    void SetUp() override {
        SettingsScreensTest::SetUp();
        const auto size = ui::Environment::current().screenSize;
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        root_ = ui::create<ViewController>();
        navigation_ = ui::create<ui::NavigationController>(root_);
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        ui::testing::runUntilIdle();
    }

    // The list with three choices (1, none, "x") pushed over the root.
    std::shared_ptr<DetailSettingsViewController> push(fnd::Value selected,
                                                       std::optional<std::string> info = {},
                                                       bool withHandler = true) {
        auto list = ui::create<DetailSettingsViewController>();
        // The middle choice holds a null value on purpose: it can be chosen, yet a null current
        // value must not mark it.
        list->setDataArray(
            {{"One", fnd::Value::integer(1)}, {"Nothing", fnd::Value()}, {"Ex", fnd::Value("x")}});
        // All configuration happens before the push, because the list reads it when its view
        // loads.
        list->setSelectedObject(std::move(selected));
        list->setTitleText("Choose");
        list->setInfo(std::move(info));
        if (withHandler) {
            list->setSelectHandler([this](const fnd::Value& object) { chosen_.push_back(object); });
        }
        navigation_->pushViewController(list, false);
        ui::testing::runUntilIdle();
        return list;
    }
    // Collects the rows whose cell has an accessory view, which is how the check mark shows. With
    // the current value 1 the result is {0}.
    std::vector<size_t> marked(DetailSettingsViewController& list) {
        std::vector<size_t> rows;
        for (int64_t row = 0; row < list.tableView()->numberOfRowsInSection(0); ++row) {
            auto cell = list.tableView()->cellForRowAtIndexPath({0, row});
            if (cell && cell->accessoryView()) {
                rows.push_back(static_cast<size_t>(row));
            }
        }
        return rows;
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ViewController> root_;
    std::shared_ptr<ui::NavigationController> navigation_;
    // What the select handler received, in order of the taps.
    std::vector<fnd::Value> chosen_;
};

TEST_F(DetailSettingsViewControllerTest, TheCheckMarkSitsOnTheChoiceEqualToTheCurrentValue) {
    struct Case {
        const char* name;
        fnd::Value selected;
        std::vector<size_t> marked;
    };
    // Matching goes by value, not by number type: the integer 1 and the floating 1.0 both mark row
    // 0. A value such as 5, which no choice has, marks nothing.
    const Case cases[] = {
        {"a number", fnd::Value::integer(1), {0}},
        {"the same number of another width", fnd::Value(1.0), {0}},
        {"a text", fnd::Value("x"), {2}},
        // No current value marks nothing, not even the choice without a value.
        {"none", fnd::Value(), {}},
        {"a value no choice has", fnd::Value::integer(5), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = push(c.selected);
        EXPECT_EQ(marked(*list), c.marked);
        EXPECT_EQ(list->title(), "Choose");
        EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 1})->accessibilityIdentifier(),
                  "settings.choice.1");
        // Removes this case's list, so that the next one is pushed over the root again.
        navigation_->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

TEST_F(DetailSettingsViewControllerTest, AnyTapCallsTheHandlerAndClosesTheList) {
    struct Case {
        int64_t row;
        fnd::Value expected;
        bool withHandler;
    };
    const Case cases[] = {
        {0, fnd::Value::integer(1), true},  // the marked one
        {1, fnd::Value(), true},            // a choice without a value
        {2, fnd::Value("x"), true},
        {2, fnd::Value(), false},  // no handler: the list closes all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The handler appends to a list shared by the cases, so it is emptied before each tap.
        chosen_.clear();
        auto list = push(fnd::Value::integer(1), std::nullopt, c.withHandler);
        ASSERT_TRUE(ui::testing::tap("settings.choice." + std::to_string(c.row)));
        ui::testing::runUntilIdle();
        // Gives the closing 0.2 seconds of test time before the top controller is checked.
        ui::testing::advance(0.2);
        ui::testing::runUntilIdle();
        if (c.withHandler) {
            ASSERT_EQ(chosen_.size(), 1u);
            // Equality treats 1 and 1.0 as the same, so the type is compared separately to show
            // that the value arrives unconverted.
            EXPECT_EQ(chosen_[0].type(), c.expected.type());
            EXPECT_TRUE(chosen_[0] == c.expected);
        } else {
            EXPECT_TRUE(chosen_.empty());
        }
        // The list closes in each case, with or without a handler.
        EXPECT_EQ(navigation_->topViewController(), root_);
    }
}

TEST_F(DetailSettingsViewControllerTest, AHelpTextAddsASectionUnderTheList) {
    auto plain = push(fnd::Value::integer(1));
    auto table = plain->tableView();
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // Without a help text the only section has neither header height nor header view.
    EXPECT_EQ(plain->tableViewHeightForHeaderInSection(*table, 0), 0);
    EXPECT_FALSE(plain->tableViewViewForHeaderInSection(*table, 0));
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();

    auto helped = push(fnd::Value::integer(1), "Some help");
    table = helped->tableView();
    EXPECT_EQ(table->numberOfSections(), 2);
    // The help section has no rows; its text is the section's header, which places it under the
    // choices.
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    EXPECT_EQ(helped->tableViewHeightForHeaderInSection(*table, 1),
              DetailSettingsViewController::kHelpSectionHeight);
    // Despite its name, footerView is the header view of the second section.
    EXPECT_EQ(helped->tableViewViewForHeaderInSection(*table, 1), helped->footerView());
    ASSERT_TRUE(helped->footerLabel());
    EXPECT_EQ(helped->footerLabel()->text(), "Some help");
    EXPECT_EQ(helped->tableViewHeightForRowAtIndexPath(*table, {0, 0}), 50);
}

}  // namespace
}  // namespace orv
