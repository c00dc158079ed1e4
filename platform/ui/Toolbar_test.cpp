/*
 * Checks the toolbar's item layout, taps and item replacement inside a window, then its picture
 * lookups and fitted size on a bar of its own. Explicit item widths make the expected frames
 * exact, whatever a title would measure.
 */
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

TEST(ToolbarTest, ItemsSitAtTheEdgesAroundAFlexibleSpaceAndAnswerTaps) {
    testing::EnvironmentScope scope;
    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    window->makeKeyAndVisible();
    auto bar = create<Toolbar>(fnd::Rect(0, 156, 320, Toolbar::kHeight));
    window->addSubview(bar);
    int deletes = 0;
    auto remove = BarButtonItem::itemWithTitle("Delete", BarButtonItemStyle::Plain);
    remove->setWidth(60);
    remove->setAction([&](BarButtonItem&) { ++deletes; });
    auto all = BarButtonItem::itemWithTitle("All", BarButtonItemStyle::Plain);
    all->setWidth(40);
    bar->setItems(
        {remove, BarButtonItem::itemWithSystemItem(BarButtonSystemItem::FlexibleSpace), all});
    // setItems only marks the bar as needing layout, so the pass is forced here before the frames
    // are read.
    window->layoutIfNeeded();

    // The first item starts at the 16-point margin. The flexible space takes 172 points, which
    // puts the second at 16 + 60 + 8 + 172 + 8 = 264, ending 16 points short of the right edge.
    EXPECT_EQ(remove->view()->frame(), fnd::Rect(Toolbar::kEdgeMargin, 0, 60, Toolbar::kHeight));
    EXPECT_EQ(all->view()->frame(),
              fnd::Rect(320 - Toolbar::kEdgeMargin - 40, 0, 40, Toolbar::kHeight));
    testing::tap(remove);
    EXPECT_EQ(deletes, 1);
    // The second tap must leave the count at 1: a disabled item does not run its action.
    remove->setEnabled(false);
    testing::tap(remove);
    EXPECT_EQ(deletes, 1);

    // Replacing the items takes the old views away.
    bar->setItems({all});
    EXPECT_EQ(remove->view()->superview(), nullptr);
    // The item that stays was detached along with the others and then added again, so its view has
    // to end up back in the bar.
    EXPECT_EQ(all->view()->superview(), bar);
}

TEST(ToolbarTest, PicturesByPositionAndTheShadowOverTheTopEdge) {
    testing::EnvironmentScope scope;
    auto bar = create<Toolbar>(fnd::Rect(0, 0, 320, Toolbar::kHeight));
    auto pixel = cg::Image::imageWithPixels(1, 2, {cg::Pixel{}, cg::Pixel{}});
    EXPECT_EQ(bar->backgroundImageForToolbarPosition(BarPosition::Any, BarMetrics::Default),
              nullptr);
    bar->setBackgroundImage(pixel, BarPosition::Any, BarMetrics::Default);
    bar->setShadowImage(pixel, BarPosition::Any);
    EXPECT_EQ(bar->backgroundImageForToolbarPosition(BarPosition::Any, BarMetrics::Default), pixel);
    // Asking for Bottom finds nothing although Any is set, because lookups do not fall back.
    EXPECT_EQ(bar->backgroundImageForToolbarPosition(BarPosition::Bottom, BarMetrics::Default),
              nullptr);
    EXPECT_EQ(bar->shadowImageForToolbarPosition(BarPosition::Any), pixel);
    EXPECT_EQ(bar->sizeThatFits({100, 10}), fnd::Size(100, Toolbar::kHeight));
}

}  // namespace
}  // namespace ui
