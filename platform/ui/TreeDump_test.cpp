/*
 * Builds a small window tree by hand and compares its text dump with the exact expected string, so
 * attribute order, spacing and number format are part of the check.
 */
#include "platform/ui/testing/TreeDump.h"

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

TEST(TreeDumpTest, ShowsClassesFramesAndContentIndentedByDepth) {
    testing::EnvironmentScope scope;
    auto window = create<Window>(fnd::Rect(0, 0, 320, 200));
    window->makeKeyAndVisible();
    auto panel = create<View>(fnd::Rect(10, 10, 100, 50));
    panel->setAlpha(0.5);
    panel->setTag(3);
    panel->setAccessibilityIdentifier("panel");
    auto label = create<Label>(fnd::Rect(0, 0, 80, 20));
    label->setText("Total");
    auto hidden = create<View>(fnd::Rect(0, 20, 10, 10));
    hidden->setHidden(true);
    window->addSubview(panel);
    panel->addSubview(label);
    panel->addSubview(hidden);

    // Attributes left at their defaults are absent: the label prints no alpha, tag or id. Frames
    // are printed as set, relative to the superview, and the depth of a view shows only in the
    // indentation.
    EXPECT_EQ(testing::dumpTree(*window),
              "Window frame={{0, 0}, {320, 200}} key=YES\n"
              "  View frame={{10, 10}, {100, 50}} alpha=0.5 tag=3 id=panel\n"
              "    Label frame={{0, 0}, {80, 20}} text=\"Total\"\n"
              "    View frame={{0, 20}, {10, 10}} hidden=YES\n");
}

}  // namespace
}  // namespace ui
