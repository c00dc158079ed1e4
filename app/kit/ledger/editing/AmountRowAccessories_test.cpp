#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/kit/ledger/editing/BalanceAmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/testing/AmountRowFixture.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class AmountRowAccessoriesTest : public testing::AmountRowTest {
protected:
    void useDevice(bool pad, bool rightToLeft) {
        ui::Environment environment = pad ? ui::Environment::pad() : ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        window_->setFrame(ui::Environment::current().screenBounds());
    }

    std::shared_ptr<AmountTextFieldCell> makeRowOfLayout(const char* layout) {
        auto row = makeRow<AmountTextFieldCell>(layout);
        record(*row);
        return row;
    }
};

// The converter button shows only while the row has a converter handler; a tap on it reaches
// the handler, and only the handler: the amount is neither edited nor reported. It sits before
// the amount, clear of the overlay button (which would otherwise take its taps), on phones and
// tablets, in both directions, for every kind of amount row.
TEST_F(AmountRowAccessoriesTest, TheConverterButtonCallsItsHandlerOnly) {
    struct Case {
        const char* layout;
        bool pad;
        bool rightToLeft;
    };
    const Case cases[] = {
        {AmountTextFieldCell::kClassName, false, false},
        {AmountTextFieldCell::kClassName, true, false},
        {AmountTextFieldCell::kClassName, true, true},
        {CategoryAmountTableViewCell::kClassName, false, false},
        {CategoryAmountTableViewCell::kClassName, false, true},
        {BalanceAmountTextFieldCell::kClassName, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.pad ? " pad" : " phone") +
                     (c.rightToLeft ? " right to left" : ""));
        useDevice(c.pad, c.rightToLeft);
        auto row = makeRowOfLayout(c.layout);
        row->setValue(12);
        auto converter = row->converterButton();
        ASSERT_TRUE(converter);
        EXPECT_EQ(converter->accessibilityIdentifier(), "amount.converter");
        EXPECT_TRUE(converter->isHidden());

        int converted = 0;
        row->setConverterHandler([&converted] { ++converted; });
        EXPECT_FALSE(converter->isHidden());
        row->layoutIfNeeded();

        const fnd::Rect button = converter->frame();
        const fnd::Rect field = row->textField()->frame();
        const fnd::Rect overlay = row->textFieldbutton()->frame();
        EXPECT_DOUBLE_EQ(button.width(), 30);
        EXPECT_DOUBLE_EQ(button.height(), 30);
        EXPECT_DOUBLE_EQ(cg::midY(button), row->contentView()->bounds().height() / 2);
        // At least 10 points from the amount, and out of the overlay's reach.
        if (c.rightToLeft) {
            EXPECT_DOUBLE_EQ(button.origin.x, std::max(cg::maxX(field) + 10, cg::maxX(overlay)));
        } else {
            EXPECT_DOUBLE_EQ(cg::maxX(button), std::min(field.origin.x - 10, overlay.origin.x));
        }

        EXPECT_EQ(ui::testing::tap(converter), converter);
        EXPECT_EQ(converted, 1);
        EXPECT_DOUBLE_EQ(row->value(), 12);
        EXPECT_FALSE(row->textField()->isFirstResponder());
        EXPECT_FALSE(row->isEditing());
        EXPECT_TRUE(reported_.empty());

        row->setConverterHandler(nullptr);
        EXPECT_TRUE(converter->isHidden());
        row->converterTap();
        EXPECT_EQ(converted, 1);
        row->removeFromSuperview();
        reported_.clear();
    }
}

// The detail label takes the title font and is hidden while empty; it starts where the title
// starts and ends 5 points before the amount, or before the converter button while that shows
// (also where the overlay button reaches further, as on split lines).
TEST_F(AmountRowAccessoriesTest, TheDetailLabelSharesTheTitleSpanBeforeTheAmount) {
    struct Case {
        const char* layout;
        std::string text;
        bool converter;
        bool rightToLeft;
    };
    const Case cases[] = {
        {AmountTextFieldCell::kClassName, "", false, false},
        {AmountTextFieldCell::kClassName, "per month", false, false},
        {AmountTextFieldCell::kClassName, "per month", true, false},
        {AmountTextFieldCell::kClassName, "per month", true, true},
        {AmountTextFieldCell::kClassName, "per month", false, true},
        {CategoryAmountTableViewCell::kClassName, "per month", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " '" + c.text + "'" +
                     (c.converter ? " with converter" : "") +
                     (c.rightToLeft ? " right to left" : ""));
        useDevice(false, c.rightToLeft);
        auto row = makeRowOfLayout(c.layout);
        row->titleLabel()->setText("Amount");
        auto detail = row->detailLabel();
        ASSERT_TRUE(detail);
        detail->setText(c.text);
        if (c.converter) {
            row->setConverterHandler([] {});
        }
        row->setValue(1234.5);
        row->setNeedsLayout();
        row->layoutIfNeeded();

        EXPECT_EQ(detail->isHidden(), c.text.empty());
        EXPECT_EQ(detail->font(), UIFontOrvane::titleCellFont());
        EXPECT_EQ(detail->textAlignment(),
                  c.rightToLeft ? fnd::TextAlignment::Left : fnd::TextAlignment::Right);
        const fnd::Rect frame = detail->frame();
        // The label ends 5 points before the amount or the converter button.
        const fnd::Rect field =
            c.converter ? row->converterButton()->frame() : row->textField()->frame();
        const fnd::Rect title = row->titleLabel()->frame();
        if (c.rightToLeft) {
            EXPECT_DOUBLE_EQ(frame.origin.x, cg::maxX(field) + 5);
            EXPECT_DOUBLE_EQ(cg::maxX(frame), cg::maxX(title));
        } else {
            EXPECT_DOUBLE_EQ(cg::maxX(frame), field.origin.x - 5);
            EXPECT_DOUBLE_EQ(frame.origin.x, title.origin.x);
        }
        if (c.converter) {
            const fnd::Rect button = row->converterButton()->frame();
            const auto overlap = cg::intersection(frame, button);
            EXPECT_FALSE(overlap && overlap->width() > 0);
        }
        row->removeFromSuperview();
    }
}

}  // namespace
}  // namespace orv
