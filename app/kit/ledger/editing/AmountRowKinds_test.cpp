#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/model/Balance.h"
#include "app/kit/ledger/editing/BalanceAmountTextFieldCell.h"
#include "app/kit/ledger/editing/PeriodicityAmountTableViewCell.h"
#include "app/kit/ledger/editing/testing/AmountRowFixture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

namespace orv {
namespace {

class AmountRowKindsTest : public testing::AmountRowTest {};

// A transfer's account row: the account's name and its kind's icon, or the row's placeholder
// over an empty icon (the title then moves over the icon's place).
TEST_F(AmountRowKindsTest, AnAccountRowShowsItsAccountOrThePlaceholder) {
    auto account = Balance::create();
    account->setName("Cash Wallet");
    account->setBalanceType(0);
    struct Case {
        const char* name;
        std::shared_ptr<Balance> balance;
        std::string title;
        std::string placeholder;
        bool icon;
        double leftGap;
    };
    const Case cases[] = {
        {"an account", account, "Cash Wallet", "", true, 5},
        {"no account", nullptr, "", "From", false, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = makeRow<BalanceAmountTextFieldCell>(BalanceAmountTextFieldCell::kClassName);
        row->setPlaceholder("From");
        row->setAmountPlaceholder("0.00");
        row->setBalance(c.balance);
        EXPECT_EQ(row->titleLabel()->text(), c.title);
        EXPECT_EQ(row->placeholderLabel()->text(), c.placeholder);
        EXPECT_EQ(row->balanceImageView()->image() != nullptr, c.icon);
        EXPECT_EQ(row->textField()->placeholder(), "0.00");
        EXPECT_DOUBLE_EQ(row->categoryLabelLeftConstraint()->constant(), c.leftGap)
            << row->balanceImageView()->frame().size.width << " "
            << row->balanceImageView()->frame().size.height << " " << row->frame().size.width << " "
            << row->contentView()->frame().size.width;
        EXPECT_DOUBLE_EQ(row->categoryLabelRightConstraint()->constant(), 5);
        // On a phone the row carries its keypad from the start, and the overlay button takes
        // the tap.
        EXPECT_TRUE(row->keyboard());
        EXPECT_FALSE(row->textFieldbutton()->isHidden());
        EXPECT_DOUBLE_EQ(row->textButtonWidthConstraint()->constant(), 10);
        row->removeFromSuperview();
    }
    if (auto expected = cg::Image::imageNamed(*account->defaultImageName())) {
        auto row = makeRow<BalanceAmountTextFieldCell>(BalanceAmountTextFieldCell::kClassName);
        row->setBalance(account);
        EXPECT_EQ(row->balanceImageView()->image()->size(), expected->size());
    }
}

// The budget's planned amount keeps its amount to the left in right-to-left layouts, as the
// plain row does; left to right it stays right-aligned.
TEST_F(AmountRowKindsTest, ThePlannedAmountRowAlignsByDirection) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        ui::Environment environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        auto row =
            makeRow<PeriodicityAmountTableViewCell>(PeriodicityAmountTableViewCell::kClassName);
        row->setNeedsLayout();
        row->layoutIfNeeded();
        EXPECT_EQ(row->textField()->textAlignment(),
                  rightToLeft ? fnd::TextAlignment::Left : fnd::TextAlignment::Right);
        row->removeFromSuperview();
    }
}

}  // namespace
}  // namespace orv
