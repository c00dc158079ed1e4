#include "app/kit/uikit/views/UILabelActualFontSize.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Label.h"

namespace orv {
namespace {

class UILabelActualFontSizeTest : public testing::UIKitTest {};

TEST_F(UILabelActualFontSizeTest, ReportsTheSizeTheTextShrinksTo) {
    // Ten characters of 16 points are 80 points wide (fixed-width measurer).
    struct Case {
        double width;
        double minimumScaleFactor;
        double expected;
    };
    const Case cases[] = {
        {60, 0.5, 12},   // shrunk to 75 %
        {100, 0.5, 16},  // fits as it is
        {20, 0.5, 8},    // no smaller than the minimum
        {60, 0, 16},     // no shrinking allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto label = ui::create<ui::Label>(fnd::Rect(0, 0, c.width, 20));
        label->setFont(fnd::Font::systemFontOfSize(16));
        label->setText("0123456789");
        label->setMinimumScaleFactor(c.minimumScaleFactor);
        EXPECT_NEAR(UILabelActualFontSize::actualFontSize(*label), c.expected, 1e-4);
    }
}

}  // namespace
}  // namespace orv
