/*
 * Checks which proxy values reach a view and when. Each test stores values first, then adds views
 * to a window that is already visible, since joining a window is what applies them. The results
 * show the order of class and container values, and that values set by the view itself stay.
 */
#include "platform/ui/Appearance.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Colors.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// A class of its own, so that the container condition fits views in a panel but not those placed
// directly in the window.
class Panel : public View {
public:
    using View::View;
};

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>();
        window_->makeKeyAndVisible();
    }
    testing::EnvironmentScope scope_;
    WindowPtr window_;
};

using testing::kBlue;
using testing::kGreen;
using testing::kRed;

TEST_F(AppearanceTest, ClassValuesApplyWhenAViewJoinsAWindowAndReadBack) {
    // The value is wrapped in an optional because get finds it only under the exact type that was
    // stored.
    Appearance::forClass<Label>().set("tintColor", std::optional<cg::Color>(kRed),
                                      &View::setTintColor);
    EXPECT_EQ(Appearance::forClass<Label>().get<std::optional<cg::Color>>("tintColor"), kRed);

    auto label = create<Label>();
    auto plain = create<View>();
    // Storing a value changes nothing on a view that has not joined a window.
    EXPECT_FALSE(label->ownTintColor().has_value());
    window_->addSubview(label);
    window_->addSubview(plain);
    EXPECT_EQ(label->ownTintColor(), kRed);
    EXPECT_FALSE(plain->ownTintColor().has_value());
}

TEST_F(AppearanceTest, ContainerValuesApplyInsideTheContainerOnlyAndAfterClassValues) {
    Appearance::forClass<View>().set("backgroundColor", std::optional<cg::Color>(kGreen),
                                     &View::setBackgroundColor);
    Appearance::whenContainedInInstancesOfClass<Label, Panel>().set(
        "backgroundColor", std::optional<cg::Color>(kBlue), &View::setBackgroundColor);

    auto panel = create<Panel>();
    auto inside = create<Label>();
    auto outside = create<Label>();
    // Added before the panel joins, so the label's responder chain already leads to the panel when
    // values apply. It gets green first, then blue.
    panel->addSubview(inside);
    window_->addSubview(panel);
    window_->addSubview(outside);
    EXPECT_EQ(inside->backgroundColor(), kBlue);
    EXPECT_EQ(outside->backgroundColor(), kGreen);
    EXPECT_EQ(panel->backgroundColor(), kGreen);
}

TEST_F(AppearanceTest, AValueTheViewSetItselfWinsWhateverTheOrder) {
    Appearance::forClass<View>().set("tintColor", std::optional<cg::Color>(kRed),
                                     &View::setTintColor);
    auto own = create<View>();
    // Set before the view joins, so the key is on record when the proxy values are filtered.
    own->setTintColor(kGreen);
    window_->addSubview(own);
    EXPECT_EQ(own->ownTintColor(), kGreen);

    // Applied once: leaving and joining again does not reapply.
    auto once = create<View>();
    window_->addSubview(once);
    once->setTintColor(kBlue);
    once->removeFromSuperview();
    window_->addSubview(once);
    EXPECT_EQ(once->ownTintColor(), kBlue);
}

TEST_F(AppearanceTest, AnyCallableCarriesValuesWithMoreArguments) {
    auto picture = cg::Image::imageWithPixels(1, 1, {cg::Pixel{1, 2, 3, 255}});
    // The setter is called with the view and one value, so the lambda supplies the position and
    // metrics that the bar's setter also needs.
    Appearance::forClass<SearchBar>().set(
        "backgroundImage", std::shared_ptr<const cg::Image>(picture),
        [](SearchBar& bar, const std::shared_ptr<const cg::Image>& image) {
            bar.setBackgroundImage(image, BarPosition::Any, BarMetrics::Default);
        });
    auto bar = create<SearchBar>();
    window_->addSubview(bar);
    EXPECT_EQ(bar->backgroundImageForBarPosition(BarPosition::Any, BarMetrics::Default), picture);
}

}  // namespace
}  // namespace ui
