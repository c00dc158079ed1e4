#include "platform/ui/PickerView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Colors.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

// Months and years, as a two-wheel picker shows them.
class Calendarish : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<std::string> months{"Jan", "Feb", "Mar", "Apr", "May"};
    int64_t years = 3;
    int asked = 0;
    std::vector<std::pair<int64_t, int64_t>> chosen;
    bool ownViews = false;

    int64_t numberOfComponentsInPickerView(PickerView&) override {
        ++asked;
        return 2;
    }
    int64_t pickerViewNumberOfRowsInComponent(PickerView&, int64_t component) override {
        return component == 0 ? static_cast<int64_t>(months.size()) : years;
    }
    std::optional<std::string> pickerViewTitleForRow(PickerView&, int64_t row,
                                                     int64_t component) override {
        return component == 0 ? months[static_cast<size_t>(row)] : std::to_string(2020 + row);
    }
    double pickerViewWidthForComponent(PickerView&, int64_t component) override {
        return component == 0 ? 200 : -1;
    }
    std::shared_ptr<View> pickerViewViewForRow(PickerView&, int64_t row, int64_t component,
                                               std::shared_ptr<View> reusing) override {
        if (!ownViews || component != 1) {
            return nullptr;
        }
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) {
            label = create<Label>();
        }
        label->setText(std::to_string(2020 + row));
        return label;
    }
    void pickerViewDidSelectRow(PickerView&, int64_t row, int64_t component) override {
        chosen.emplace_back(row, component);
    }
};

TEST(PickerViewTest, AsksItsSourcesAndTellsOfTheUsersChoiceOnly) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto picker = create<PickerView>(fnd::Rect(0, 400, 320, 216));
    window->addSubview(picker);
    auto source = std::make_shared<Calendarish>();
    picker->setDataSource(source);
    picker->setDelegate(source);

    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 5);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
    EXPECT_EQ(picker->rowSizeForComponent(0), (fnd::Size{200, 32}));
    EXPECT_EQ(picker->rowSizeForComponent(1), (fnd::Size{120, 32}));

    picker->selectRow(3, 0, false);
    EXPECT_TRUE(source->chosen.empty());
    // A tap on the row below the band in the first wheel chooses it.
    testing::tapAt(window, picker->convertPointToView({100, 108 + 32}, window.get()));
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    EXPECT_EQ(source->chosen, (std::vector<std::pair<int64_t, int64_t>>{{4, 0}}));

    // A reload keeps selections where it can.
    source->months.resize(2);
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);

    // Views of the delegate show the rows and are handed back for reuse.
    source->ownViews = true;
    picker->reloadComponent(1);
    picker->spinToRow(1, 1);
    auto shown = std::dynamic_pointer_cast<Label>(picker->viewForRow(1, 1));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "2021");
    EXPECT_EQ(shown->superview(), picker);
    auto before = picker->viewForRow(2, 1);
    picker->setNeedsLayout();
    picker->layoutIfNeeded();
    EXPECT_EQ(picker->viewForRow(2, 1), before);
    EXPECT_EQ(picker->viewForRow(0, 0), nullptr);  // the first wheel draws titles
}

// A wheel of 32,767 rows, each with a view of its own.
class EndlessWheel : public PickerViewDataSource, public PickerViewDelegate {
public:
    int made = 0;
    int64_t numberOfComponentsInPickerView(PickerView&) override { return 1; }
    int64_t pickerViewNumberOfRowsInComponent(PickerView&, int64_t) override { return 32767; }
    std::shared_ptr<View> pickerViewViewForRow(PickerView&, int64_t row, int64_t,
                                               std::shared_ptr<View> reusing) override {
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) {
            label = create<Label>();
            ++made;
        }
        label->setText(std::to_string(row % 60));
        return label;
    }
};

TEST(PickerViewTest, EndlessWheelsMakeViewsOnlyForTheRowsOnShow) {
    testing::EnvironmentScope scope;
    auto picker = create<PickerView>(fnd::Rect(0, 0, 320, 216));
    auto wheel = std::make_shared<EndlessWheel>();
    picker->setDataSource(wheel);
    picker->setDelegate(wheel);
    picker->selectRow(16380, 0, false);
    picker->layoutIfNeeded();
    // The well, the two selection lines, and seven rows around the band.
    ASSERT_EQ(picker->subviews().size(), 3u + 7u);
    EXPECT_EQ(wheel->made, 7);
    const auto top = picker->subviews()[1]->frame();
    const auto bottom = picker->subviews()[2]->frame();
    EXPECT_DOUBLE_EQ(top.origin.y, 108 - PickerView::kDefaultRowHeight / 2);
    EXPECT_DOUBLE_EQ(bottom.origin.y + bottom.height(), 108 + PickerView::kDefaultRowHeight / 2);
    // Turning by one row reuses the views of the rows still on show.
    picker->selectRow(16381, 0, false);
    picker->layoutIfNeeded();
    EXPECT_EQ(wheel->made, 8);
    EXPECT_EQ(picker->subviews().size(), 3u + 7u);
}

// Wheels of given widths (below 0: a share of the rest), each row a red label.
class SizedWheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<double> widths;
    double rowHeight = 36;

    int64_t numberOfComponentsInPickerView(PickerView&) override {
        return static_cast<int64_t>(widths.size());
    }
    int64_t pickerViewNumberOfRowsInComponent(PickerView&, int64_t) override { return 100; }
    double pickerViewWidthForComponent(PickerView&, int64_t component) override {
        return widths[static_cast<size_t>(component)];
    }
    double pickerViewRowHeightForComponent(PickerView&, int64_t) override { return rowHeight; }
    std::shared_ptr<View> pickerViewViewForRow(PickerView&, int64_t row, int64_t,
                                               std::shared_ptr<View> reusing) override {
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) {
            label = create<Label>();
            label->setBackgroundColor(testing::kRed);
        }
        label->setText(std::to_string(row));
        return label;
    }
};

// The wheels together are as wide as their widths; narrower than the picker they sit in its
// middle, as a group, and taps find them there. Wider, or sharing the width, they start at the
// leading edge.
TEST(PickerViewTest, WheelsNarrowerThanThePickerSitInItsMiddle) {
    testing::EnvironmentScope scope;
    auto window = create<Window>(fnd::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    struct Case {
        const char* name;
        std::vector<double> widths;
        std::vector<double> expectedX;
    };
    const Case cases[] = {
        {"one narrow wheel", {100}, {110}},
        {"three narrow wheels", {100, 60, 40}, {60, 160, 220}},
        {"exactly as wide", {200, 120}, {0, 200}},
        {"a shared wheel fills the rest", {100, -1}, {0, 100}},
        {"wider than the picker", {250, 150}, {0, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picker = create<PickerView>(fnd::Rect(0, 100, 320, 216));
        window->addSubview(picker);
        auto wheels = std::make_shared<SizedWheels>();
        wheels->widths = c.widths;
        picker->setDataSource(wheels);
        picker->setDelegate(wheels);
        for (size_t component = 0; component < c.widths.size(); ++component) {
            SCOPED_TRACE(component);
            picker->selectRow(50, static_cast<int64_t>(component), false);
            auto row = picker->viewForRow(50, static_cast<int64_t>(component));
            ASSERT_NE(row, nullptr);
            EXPECT_DOUBLE_EQ(row->frame().origin.x, c.expectedX[component]);
            // A tap just inside the wheel's leading edge, on the row under the band.
            const auto hit = picker->rowAtPoint({c.expectedX[component] + 1, 108 + 36});
            ASSERT_TRUE(hit.has_value());
            EXPECT_EQ(hit->first, 51);
            EXPECT_EQ(hit->second, static_cast<int64_t>(component));
        }
        // Left of a centred group there is no wheel to tap.
        if (c.expectedX.front() > 0) {
            EXPECT_FALSE(picker->rowAtPoint({c.expectedX.front() - 1, 108}).has_value());
        }
        picker->removeFromSuperview();
    }
}

// The rows beyond the picker's top and bottom edges are cut off there: nothing of them shows
// over the views around the picker.
TEST(PickerViewTest, RowsShowOnlyInsideThePicker) {
    testing::EnvironmentScope scope;
    auto window = create<Window>(fnd::Rect(0, 0, 320, 416));
    window->setBackgroundColor(cg::Color::white());
    window->makeKeyAndVisible();
    auto picker = create<PickerView>(fnd::Rect(0, 100, 320, 216));
    window->addSubview(picker);
    auto wheels = std::make_shared<SizedWheels>();
    wheels->widths = {-1};
    picker->setDataSource(wheels);
    picker->setDelegate(wheels);
    picker->selectRow(50, 0, false);
    window->layoutIfNeeded();
    // Seven rows of 36 points around the band reach 18 points past each edge.
    auto outermost = picker->viewForRow(47, 0);
    ASSERT_NE(outermost, nullptr);
    ASSERT_LT(outermost->frame().origin.y, 0);
    EXPECT_TRUE(picker->clipsToBounds());

    auto image = Renderer::imageOfView(*window, 1, true);
    ASSERT_NE(image, nullptr);
    for (int y : {84, 90, 99, 316, 325, 333}) {
        SCOPED_TRACE(y);
        const cg::Pixel outside = image->pixelAt(160, y);
        EXPECT_EQ(int(outside.red), 255);
        EXPECT_EQ(int(outside.green), 255);
        EXPECT_EQ(int(outside.blue), 255);
    }
    // Inside, the cut rows still show up to the edges.
    for (int y : {101, 314}) {
        SCOPED_TRACE(y);
        const cg::Pixel inside = image->pixelAt(160, y);
        EXPECT_EQ(int(inside.red), 255);
        EXPECT_LT(int(inside.green), 40);
    }
}

}  // namespace
}  // namespace ui
