/*
 * Tests the split editor's two views: the line that shows a category with its amount, and the
 * footer that adds up the lines. Rows come from the shared amount-row fixture, while the footer is
 * loaded through its registered layout, so the layout code runs as well. The table-driven tests
 * build fresh views for each case and compare labels, colours and visibility with the expected
 * values. The line tests go on to check field widths, the tap that starts entry and the copies
 * used in transitions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/model/Categories.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/kit/ledger/editing/testing/AmountRowFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/ImageView.h"

namespace orv {
namespace {

class SplitRowsTest : public testing::AmountRowTest {
protected:
    std::shared_ptr<CategoryAmountTableViewCell> makeLine() {
        return makeRow<CategoryAmountTableViewCell>(CategoryAmountTableViewCell::kClassName);
    }

    // The cases pass flow 2 for an expense category and 1 for an income one; the flow decides
    // which default icon is expected when a category has none of its own.
    static std::shared_ptr<Categories> category(const std::string& name, int64_t flow,
                                                const std::string& image = "") {
        auto made = Categories::create();
        made->setName(name);
        made->setFlowType(flow);
        made->setImageName(image);
        return made;
    }

    // Every line is an expense category, even for an income or an opening balance, because the
    // footer looks at the number of lines and not at their direction.
    static std::shared_ptr<Transaction> transaction(int32_t type, int lines) {
        auto made = Transaction::create();
        made->setTransactionType(TransactionType::typeWithIdentifier(type));
        for (int i = 0; i < lines; ++i) {
            made->addCategories(category("Line " + std::to_string(i), 2));
        }
        return made;
    }
};

// A line shows its category's name and icon (its direction's default icon when it has none),
// or "NoCategoryBudget" in the placeholder colour without a name or an icon.
TEST_F(SplitRowsTest, ALineShowsItsCategoryOrThePlaceholder) {
    struct Case {
        const char* name;
        std::shared_ptr<Categories> category;
        std::string title;
        std::string placeholder;
        cg::ImagePtr icon;
    };
    const Case cases[] = {
        {"an expense without its own icon", category("Food", 2), "Food", "",
         UIImageOrvane::defaultCategoryImageOut()},
        {"an income without its own icon", category("Salary", 1), "Salary", "",
         UIImageOrvane::defaultCategoryImageIn()},
        {"no category", nullptr, "", InterfaceLanguage::localizedString("NoCategoryBudget"),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto line = makeLine();
        line->setCategory(c.category);
        EXPECT_EQ(line->titleLabel()->text(), c.title);
        EXPECT_EQ(line->placeholderLabel()->text(), c.placeholder);
        // The expected colour is the theme's placeholder colour or, when there is none, one
        // derived from the tint; reading the tint with value() means that the fallback needs a
        // theme with a tint.
        EXPECT_EQ(line->placeholderLabel()->textColor(),
                  UIColorOrvane::placeholderColor().value_or(
                      UIColorOrvane::placeholderColorForColor(UIColorOrvane::tintColor().value())));
        auto shown = line->categoryImageView()->image();
        // The first check settles whether an icon is there at all, so the byte comparison below
        // runs only when both exist. Comparing PNG data lets two separate image objects with the
        // same picture count as equal.
        EXPECT_EQ(shown != nullptr, c.icon != nullptr);
        if (shown && c.icon) {
            EXPECT_EQ(shown->pngData(), c.icon->pngData());
        }
        EXPECT_EQ(line->textField()->placeholder(),
                  InterfaceLanguage::localizedString("SumCellTitle"));
        EXPECT_EQ(line->category(), c.category);
        // The row is taken out of its parent view before the next case makes its own.
        line->removeFromSuperview();
    }
}

// Follows one line from a short amount to a long one, then hides its contents and taps it; the
// steps share the row, so their order matters.
TEST_F(SplitRowsTest, ALineTakesItsAmountInItsCurrencyAndWidensItsField) {
    auto usd = currency("USD", "$", 1);
    auto line = makeLine();
    line->setCategory(category("Food", 2), 5, usd);
    EXPECT_EQ(line->textField()->text(), "$5.00");
    // The width constraint is read only after a layout pass, here and again after setValue. The
    // short "$5.00" is expected to give a field 60 points wide.
    line->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(line->textFieldWidthConstraint()->constant(), 60);
    line->setValue(123456789);
    line->layoutIfNeeded();
    const double measured =
        BaseTableCell::measuredTextWidth(line->textField()->text(), line->textField()->font());
    // A long amount sizes the field by its text: a measured width of 140.4 would round to 140 and
    // give 150.
    EXPECT_DOUBLE_EQ(line->textFieldWidthConstraint()->constant(), std::round(measured) + 10);
    EXPECT_DOUBLE_EQ(line->categoryLabelRightConstraint()->constant(), 5);
    // On a phone the overlay button takes the tap: its constraints are 10 points narrower.
    EXPECT_FALSE(line->textFieldbutton()->isHidden());
    EXPECT_DOUBLE_EQ(line->textButtonWidthConstraint()->constant(), 10);
    EXPECT_DOUBLE_EQ(line->textButtonCenterXConstraint()->constant(), -10);
    line->setHiddenAllObject(true);
    EXPECT_TRUE(line->titleLabel()->isHidden());
    EXPECT_TRUE(line->categoryImageView()->isHidden());
    // The tap comes after the title and icon were hidden, so it also shows that hiding them leaves
    // amount entry reachable through the overlay button.
    ASSERT_TRUE(ui::testing::tap(line->textFieldbutton()));
    EXPECT_TRUE(line->textField()->isFirstResponder());
    EXPECT_TRUE(line->keyboard());
}

// The copies must start exactly over the originals, so their frames are compared with the
// originals' bounds converted with no target view.
TEST_F(SplitRowsTest, TransitionCopiesStandWhereTheirViewsShow) {
    auto line = makeLine();
    line->setCategory(category("Food", 2));
    const auto data = line->transitionViews();
    // An assertion rather than an expectation, since both copies are dereferenced below.
    ASSERT_TRUE(data.image && data.title);
    EXPECT_EQ(data.title->text(), "Food");
    EXPECT_EQ(data.image->frame(), line->categoryImageView()->convertRectToView(
                                       line->categoryImageView()->bounds(), nullptr));
    EXPECT_EQ(data.title->frame(),
              line->titleLabel()->convertRectToView(line->titleLabel()->bounds(), nullptr));
    // The image must be a view of its own, so that moving it does not disturb the row.
    EXPECT_NE(data.image, line->categoryImageView());
}

// The footer: a liability payment adds up its three amounts and offers no new line; other kinds
// offer one and show the total from two lines on, never for the system kinds.
TEST_F(SplitRowsTest, TheSplitTotalFollowsTheKindAndTheLines) {
    struct Case {
        const char* name;
        int32_t type;
        int lines;
        bool totalShown;
        bool addShown;
        double total;
    };
    // The sum is 30 in every case, so the liability payment's 100 can come only from 10 + 90 + 0.
    // The opening balance has two lines, enough to show a total, which proves that its kind is
    // what hides it.
    const Case cases[] = {
        {"an expense with one line", 0, 1, false, true, 30},
        {"an expense with two lines", 0, 2, true, true, 30},
        {"an income with three lines", 1, 3, true, true, 30},
        {"an opening balance", 7, 2, false, true, 30},
        {"a liability payment", 6, 0, true, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto footer = ui::Layouts::firstOfClass<SplitTotalView>(SplitTotalView::kClassName);
        ASSERT_TRUE(footer);
        auto item = transaction(c.type, c.lines);
        item->setSum(30);
        item->setInterest(10);
        item->setPrincipal(90);
        item->setExtraPayment(0);
        // The footer holds the item weakly; the local `item` keeps it alive until the last check
        // of the case.
        footer->setItem(item);
        EXPECT_EQ(footer->totalTitle()->isHidden(), !c.totalShown);
        EXPECT_EQ(footer->totalValue()->isHidden(), !c.totalShown);
        EXPECT_EQ(footer->splitButton()->isHidden(), !c.addShown);
        EXPECT_EQ(footer->addImageView()->isHidden(), !c.addShown);
        EXPECT_EQ(footer->totalTitle()->text(), "TOTAL: ");
        // The text is checked in the hidden cases too, because setItem fills the labels whether or
        // not they show.
        EXPECT_EQ(footer->totalValue()->text(),
                  RoundingMethods::bankingRoundingString(c.total, item->sumCurrency().get()));
        const cg::Color tint = UIColorOrvane::tintColor().value();
        EXPECT_EQ(footer->totalValue()->textColor(), tint);
        EXPECT_EQ(footer->addImageView()->tintColor(), tint);
        EXPECT_EQ(footer->item(), item);
    }
}

}  // namespace
}  // namespace orv
