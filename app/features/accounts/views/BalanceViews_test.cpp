/*
 * Checks the account views through what they report after being built: strings, rectangles, fonts
 * and colours. Cells come from their layouts by class name, get an account or a model, and are
 * then asked for values; nothing is compared with a painted picture. The summary row's tests call
 * the cell's hooks directly, with expected places spelt out as sums of the cell's own margins. The
 * tests that alter theme colours do so before they build a cell, so that the cell starts from the
 * altered theme.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "app/features/accounts/views/AccountItemCell.h"
#include "app/features/accounts/views/BalanceHelpView.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/accounts/views/BalanceView.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/features/accounts/views/testing/AccountsViewsTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/themes/testing/ShippedThemes.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/features/accounts/views/BalanceCell.h"

namespace orv {
namespace {

// Shared helpers for the tests below. GoogleTest builds a new fixture for each test, so the
// drawing colours are set up again before every one of them.
class BalanceViewsTest : public testing::AccountsViewsTest {
protected:
    BalanceViewsTest() { useAccountsDrawingColors(); }

    // Loads the row and sizes it by hand from the cell down to the drawing view, as each step
    // copies the bounds set by the one before. The height of 56 is nominal: a reconciled card
    // still reports 76, because cellHeight() looks at the account and not at the frame. A null
    // account is allowed.
    std::shared_ptr<BalanceViewCell> summaryRow(const std::shared_ptr<Balance>& shown) {
        auto row = ui::Layouts::firstOfClass<BalanceViewCell>(BalanceViewCell::kClassName);
        EXPECT_TRUE(row);
        row->setFrame({0, 0, 375, 56});
        row->contentView()->setFrame(row->bounds());
        row->balanceView()->setFrame(row->contentView()->bounds());
        row->setBalance(shown);
        return row;
    }

    // Measures and rounds up as BalanceViewCell::textWidth() does, so widths can be compared
    // exactly. The font is dereferenced without a fallback, so the row's attributes must carry
    // one.
    static double widthOf(const std::string& text, const BalanceCell& row) {
        auto font = *row.balanceStringAttributes().font;
        return std::ceil(fnd::TextMeasurer::shared()->sizeOfString(text, font).width);
    }
};

// Holds the row to the lines each kind of account should show, with and without reconciling. The
// captions in the table are localization keys, turned into text when compared, so the test does
// not depend on the language.
TEST_F(BalanceViewsTest, SummaryRowShowsTheLinesOfItsKind) {
    struct Case {
        const char* name;
        int32_t kind;
        bool reconcile;
        double height;
        std::optional<std::string> caption;
        bool cleared;
        bool available;
    };
    // Cash without reconciling has no line and height 0. A reconciled asset follows the same rule
    // as reconciled cash, as the cell tells just credit cards apart.
    const Case cases[] = {
        {"cash", Balance::kCashFlow, false, 0, std::nullopt, false, false},
        {"reconciled cash", Balance::kCashFlow, true, 56, "BalancePageTitle", true, false},
        {"card", Balance::kCreditCard, false, 56, "CreditCardSumCellTitle", false, true},
        {"reconciled card", Balance::kCreditCard, true, 76, "CreditCardSumCellTitle", true, true},
        {"reconciled asset", Balance::kOtherAsset, true, 56, "BalancePageTitle", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = account("Card", c.kind, 250);
        shown->setUseReconcile(c.reconcile);
        shown->setLimit(1000);
        auto row = summaryRow(shown);
        EXPECT_DOUBLE_EQ(row->cellHeight(), c.height);
        EXPECT_EQ(row->balanceString(),
                  c.caption
                      ? std::optional<std::string>(InterfaceLanguage::localizedString(*c.caption))
                      : std::nullopt);
        EXPECT_EQ(row->balanceClearedString().has_value(), c.cleared);
        EXPECT_EQ(row->balanceClearedAmountTitle().has_value(), c.cleared);
        EXPECT_EQ(row->avaliableBalanceString().has_value(), c.available);
        // Compared with the account's own string, so this proves that the cell passes the amount
        // on, not that the amount is right.
        EXPECT_EQ(row->avaliableAmountTitle(),
                  c.available ? std::optional<std::string>(shown->displayedAvaliableBalanceString())
                              : std::nullopt);
        EXPECT_EQ(row->balanceImage(), nullptr);
        EXPECT_EQ(row->balanceTitle(), std::nullopt);
        EXPECT_TRUE(row->isCheckmarkSelected());
        EXPECT_FALSE(row->needShowCustomBackground());
    }
    // Without an account the row keeps a height of 3, unlike plain cash with 0.
    auto empty = summaryRow(nullptr);
    EXPECT_DOUBLE_EQ(empty->cellHeight(), 3);
}

// Runs the same reconciled card through both layout directions at a width of 375. Such a card
// brings the tallest row, with three lines, and a caption placed beside a status icon.
TEST_F(BalanceViewsTest, SummaryRowGeometryInBothDirections) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "RTL" : "LTR");
        auto environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        // Set before the row is built and asked, since its rectangles depend on the layout
        // direction.
        setEnvironment(environment);
        auto card = account("Card", Balance::kCreditCard, 250, 1);
        card->setUseReconcile(true);
        auto row = summaryRow(card);
        // The caption's place changes with the icon, so the sums below hold just when there is
        // one.
        ASSERT_TRUE(row->statusImageName());
        auto status = row->statusImageRect();
        // An icon 20 high starts 28 from the top of a row of 76. From the left it starts at 22, or
        // mirrored at 375 - 19 - 3 - 20 = 333.
        EXPECT_DOUBLE_EQ(status.origin.y, (76 - 20) / 2.0);
        EXPECT_DOUBLE_EQ(status.origin.x, rightToLeft ? 375 - 19 - 3 - 20 : 22);
        auto caption = row->balanceStringRect();
        double captionWidth = widthOf(*row->balanceString(), *row);
        EXPECT_DOUBLE_EQ(caption.size.width, captionWidth);
        EXPECT_DOUBLE_EQ(caption.origin.y, 8);
        // The gap of 12 is the cell's 15 - 3: the caption starts at 54, or in right-to-left ends
        // at 333 - 12 = 321.
        EXPECT_DOUBLE_EQ(caption.origin.x,
                         rightToLeft ? status.origin.x - 12 - captionWidth : 22 + 20 + 12);
        auto amount = row->balanceAmountRect();
        if (rightToLeft) {
            EXPECT_DOUBLE_EQ(amount.origin.x, 16);
            EXPECT_DOUBLE_EQ(amount.size.width, caption.origin.x - 21);
            EXPECT_EQ(row->balanceAmountAttributes().paragraphStyle->alignment,
                      fnd::TextAlignment::Left);
        } else {
            EXPECT_DOUBLE_EQ(amount.origin.x, caption.origin.x + captionWidth + 5);
            EXPECT_DOUBLE_EQ(amount.origin.x + amount.size.width, 375 - 16);
            EXPECT_EQ(row->balanceAmountAttributes().paragraphStyle->alignment,
                      fnd::TextAlignment::Right);
        }
        EXPECT_EQ(row->balanceAmountAttributes().foregroundColor,
                  UIColorOrvane::tintColor()->rgba());
        auto cleared = row->balanceClearedStringRect();
        auto available = row->avaliableBalanceStringRect();
        // A reconciled card has a cleared line, so the available line lies directly under it and
        // not in its place.
        EXPECT_DOUBLE_EQ(available.origin.y, cleared.origin.y + cleared.size.height);
        if (rightToLeft) {
            EXPECT_DOUBLE_EQ(available.origin.x + available.size.width,
                             cleared.origin.x + cleared.size.width);
            EXPECT_DOUBLE_EQ(row->avaliableBalanceAmountRect().origin.x, 16);
            EXPECT_DOUBLE_EQ(row->balanceClearedAmountRect().origin.x, 16);
        } else {
            EXPECT_DOUBLE_EQ(available.origin.x, cleared.origin.x);
        }
    }
}

// A bound bank account that can refresh hides the status icon, and with it the right to open the
// status, because canOpenStatus() asks for the icon's name.
TEST_F(BalanceViewsTest, ALinkThatRefreshesLeavesTheSummaryWithoutStatus) {
    auto cash = account("Checking", Balance::kCashFlow, 10, 2);
    cash->setUseReconcile(true);
    auto bank = bind(cash);
    bank->canUpdate = true;
    auto row = summaryRow(cash);
    EXPECT_EQ(row->statusImageName(), std::nullopt);
    EXPECT_FALSE(row->canOpenStatus());
    // The same row is asked again without being set up anew: the name is worked out on each call,
    // so the changed flags count at once. With refreshing off, the base cell's answer comes
    // through.
    bank->canUpdate = false;
    bank->showUpdateButton = true;
    EXPECT_EQ(row->statusImageName(), "update");
    EXPECT_TRUE(row->canOpenStatus());
}

// Fills the item with an account and then with null, on the same cell, so the second half shows
// that the first account's texts and picture are not left behind.
TEST_F(BalanceViewsTest, AccountItemShowsTheAccountOrCollapsesItsPicture) {
    auto item = ui::Layouts::firstOfClass<AccountItemCell>(AccountItemCell::kClassName);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(AccountItemCell::cellHeight(), 66);
    auto wallet = account("Wallet", Balance::kCashFlow, 42);
    item->setItem(wallet);
    EXPECT_EQ(item->nameLabel()->text(), "Wallet");
    EXPECT_EQ(item->sumLabel()->text(), wallet->sumString());
    ASSERT_TRUE(item->accountImageView()->image());
    // A built-in icon is drawn in the row's tint (its black original vanished on dark themes).
    ASSERT_TRUE(wallet->isStandartImage());
    EXPECT_EQ(item->accountImageView()->image()->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);
    EXPECT_DOUBLE_EQ(item->imageViewWidthLayoutConstraint()->constant(), 40);
    item->setItem(nullptr);
    EXPECT_EQ(item->nameLabel()->text(), "");
    EXPECT_EQ(item->sumLabel()->text(), "");
    EXPECT_FALSE(item->accountImageView()->image());
    EXPECT_DOUBLE_EQ(item->imageViewWidthLayoutConstraint()->constant(), 0);
}

// Labels keep their plain font until their cell joins a window; then those in account rows take
// the title font. Checking before and after shows that the joining makes the change.
TEST_F(BalanceViewsTest, RowLabelsTakeTheTitleFontWhenTheyJoinAWindow) {
    auto item = ui::Layouts::firstOfClass<AccountItemCell>(AccountItemCell::kClassName);
    auto row = ui::Layouts::firstOfClass<BalanceCell>(BalanceCell::kClassName);
    ASSERT_TRUE(item);
    ASSERT_TRUE(row);
    // A label added by hand after loading, to show that the change is not limited to labels from
    // the layout.
    auto rowLabel = ui::create<ui::Label>(fnd::Rect{0, 0, 100, 20});
    row->contentView()->addSubview(rowLabel);
    // The control: it joins the same window but lies in no row, so it must stay plain.
    auto outside = ui::create<ui::Label>(fnd::Rect{0, 0, 100, 20});
    const fnd::Font title = UIFontOrvane::titleCellFont();
    const fnd::Font plain = outside->font();
    ASSERT_TRUE(plain.familyName() != title.familyName() || plain.pointSize() != title.pointSize())
        << "the fonts must differ to tell them apart";

    struct Case {
        const char* what;
        std::shared_ptr<ui::Label> label;
        bool titled;
    };
    const Case cases[] = {
        {"the account item's name", item->nameLabel(), true},
        {"the account item's sum", item->sumLabel(), true},
        {"a label inside an account row", rowLabel, true},
        {"a label outside the rows", outside, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.label->font().familyName(), plain.familyName()) << c.what << ": before a window";
        EXPECT_EQ(c.label->font().pointSize(), plain.pointSize()) << c.what << ": before a window";
    }
    auto window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
    window->makeKeyAndVisible();
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{item, row, outside}) {
        window->addSubview(view);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fnd::Font expected = c.titled ? title : plain;
        EXPECT_EQ(c.label->font().familyName(), expected.familyName());
        EXPECT_EQ(c.label->font().pointSize(), expected.pointSize());
        EXPECT_EQ(c.label->font().weight(), expected.weight());
    }
}

// The button starts 54 from the right edge and is 44 wide, which leaves 10 beside it; 11 from the
// top is (66 - 44) / 2.
TEST_F(BalanceViewsTest, AccountItemPlacesItsClearButton) {
    auto item = ui::Layouts::firstOfClass<AccountItemCell>(AccountItemCell::kClassName);
    ASSERT_TRUE(item);
    item->setFrame({0, 0, 375, 66});
    item->contentView()->setFrame(item->bounds());
    auto button = item->clearButton();
    button->setHidden(false);
    item->setNeedsLayout();
    item->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->frame().origin.x, 375 - 54);
    EXPECT_DOUBLE_EQ(button->frame().origin.y, 11);
    EXPECT_DOUBLE_EQ(button->frame().size.width, 44);
}

// The margins take 36 together, so a width of 336 leaves 300 for the text. The frame is the
// measured text plus 36, and may thus be narrower than the width asked for.
TEST_F(BalanceViewsTest, HelpViewMeasuresItsTextInsideItsMargins) {
    auto help = ui::Layouts::firstOfClass<BalanceHelpView>(BalanceHelpView::kClassName);
    ASSERT_TRUE(help);
    help->reloadForWidth(336);
    auto fitting = help->label()->sizeThatFits({300, 1e9});
    EXPECT_LE(fitting.width, 300);
    EXPECT_DOUBLE_EQ(help->frame().size.width, fitting.width + 36);
    EXPECT_DOUBLE_EQ(help->frame().size.height, fitting.height + 36);
    const auto& text = help->label()->attributedText();
    ASSERT_TRUE(text);
    auto whole = text->string();
    for (const char* key :
         {"BalanceCategoryCashFlow", "BalanceSectionHelp_1", "BalanceCategoryCreditCard",
          "BalanceSectionHelp_6", "BalanceCategoryOtherTotalAssets", "BalanceSectionHelp_3",
          "BalanceCategoryOtherLiabilities", "BalanceSectionHelp_4"}) {
        // Looks for each text anywhere in the whole, so their order is not checked.
        auto found = whole.find(InterfaceLanguage::localizedString(key));
        EXPECT_NE(found, std::string::npos) << key;
    }
    EXPECT_NE(whole.substr(whole.size() - 2), "\n\n") << "no break after the last text";
    // A narrower width wraps into more lines.
    double wide = help->frame().size.height;
    help->reloadForWidth(200);
    EXPECT_GT(help->frame().size.height, wide);
}

// The same model goes through both ways of configuring: the balance one shows the sum, the plain
// one empties it, so a reused header does not keep an old sum.
TEST_F(BalanceViewsTest, SectionHeaderShowsTitleAndSum) {
    auto header = ui::Layouts::firstOfClass<BalanceSectionHeader>(BalanceSectionHeader::kClassName);
    ASSERT_TRUE(header);
    OVBalanceSectionHeaderCellViewModel model;
    model.setTitle("CASH");
    model.setSumString("1,00 €");
    header->configureForBalanceCellViewModel(model);
    EXPECT_EQ(header->titleLabel()->text(), "CASH");
    EXPECT_EQ(header->sumLabel()->text(), "1,00 €");
    header->configureForCellViewModel(model);
    EXPECT_EQ(header->sumLabel()->text(), "");
    EXPECT_EQ(header->titleLabel()->textColor(), UIColorOrvane::dateRangeTextColor());
    EXPECT_EQ(header->sumLabel()->accessibilityIdentifier(), "balanceLabel");
}

// In a dark theme with a light tint the header's title and sum stand out from its band by
// 4.5:1: the band is opaque and the text black or white. The tint on a see-through tint band
// read at 2.4:1.
TEST_F(BalanceViewsTest, SectionHeaderTextReadsOnItsBand) {
    // A reference, so the changes land in the current theme itself; applyTheme() comes after them
    // to bring them into the header.
    auto& current = theme().current();
    current.namedColors["tintColor"] = cg::Color(64 / 255.0, 214 / 255.0, 224 / 255.0);
    current.colors["popoverColor"] = cg::Color(30 / 255.0, 74 / 255.0, 94 / 255.0);
    current.placeholderAlpha = 0.5;
    auto header = ui::Layouts::firstOfClass<BalanceSectionHeader>(BalanceSectionHeader::kClassName);
    ASSERT_TRUE(header);
    header->applyTheme();
    const auto band = header->contentContainerView()->backgroundColor();
    ASSERT_TRUE(band);
    EXPECT_EQ(band->alpha(), 1);
    for (const auto& label : {header->titleLabel(), header->sumLabel()}) {
        EXPECT_GE(cg::contrastRatio(label->textColor(), *band), 4.5);
    }
}

// In a dark theme with a light tint the chosen account's name and balance stand out from the
// band they lie on by 4.5:1: the band is opaque, the texts black or white. On the tint's
// see-through band how they read hung on whatever lay beneath it.
TEST_F(BalanceViewsTest, AccountItemTextsReadOnTheirBand) {
    auto& current = theme().current();
    current.namedColors["tintColor"] = cg::Color(64 / 255.0, 214 / 255.0, 224 / 255.0);
    current.colors["popoverColor"] = cg::Color(30 / 255.0, 74 / 255.0, 94 / 255.0);
    current.placeholderAlpha = 0.5;
    auto item = ui::Layouts::firstOfClass<AccountItemCell>(AccountItemCell::kClassName);
    ASSERT_TRUE(item);
    // There is no applyTheme() call: the item is loaded and filled after the theme is changed, and
    // must have its colours from that alone.
    item->setItem(account("Wallet", Balance::kCashFlow, 42));
    const auto band = item->backgroundClipView()->fillColor();
    ASSERT_TRUE(band);
    EXPECT_EQ(band->alpha(), 1);
    for (const auto& label : {item->nameLabel(), item->sumLabel()}) {
        EXPECT_GE(cg::contrastRatio(label->textColor(), *band), 4.5);
    }
}

// The section header's and the chosen account's texts on their bands under the ten shipped
// themes, on a phone and on a tablet: what the fixture's theme shows above holds for every
// theme a person can choose.
TEST_F(BalanceViewsTest, TheBandTextsReadInEveryShippedThemeOnPhoneAndTablet) {
    for (const auto& environment : {ui::Environment::phone(), ui::Environment::pad()}) {
        SCOPED_TRACE(environment.isPad() ? "tablet" : "phone");
        setEnvironment(environment);
        // An ASSERT that fails in the lambda leaves just that call, not the test, so the checks
        // after the loop still run.
        const auto checked = forEachShippedTheme(theme(), [&](const std::string&) {
            auto header =
                ui::Layouts::firstOfClass<BalanceSectionHeader>(BalanceSectionHeader::kClassName);
            ASSERT_TRUE(header);
            header->applyTheme();
            const auto headerBand = header->contentContainerView()->backgroundColor();
            ASSERT_TRUE(headerBand);
            EXPECT_EQ(headerBand->alpha(), 1);
            for (const auto& label : {header->titleLabel(), header->sumLabel()}) {
                EXPECT_GE(cg::contrastRatio(label->textColor(), *headerBand), 4.5);
            }
            auto item = ui::Layouts::firstOfClass<AccountItemCell>(AccountItemCell::kClassName);
            ASSERT_TRUE(item);
            item->setItem(account("Wallet", Balance::kCashFlow, 42));
            const auto itemBand = item->backgroundClipView()->fillColor();
            ASSERT_TRUE(itemBand);
            EXPECT_EQ(itemBand->alpha(), 1);
            for (const auto& label : {item->nameLabel(), item->sumLabel()}) {
                EXPECT_GE(cg::contrastRatio(label->textColor(), *itemBand), 4.5);
            }
        });
        // Guards against a run over too few themes, which would pass without proving much.
        EXPECT_EQ(checked, 10u);
    }
}

// An account's online-banking status line is drawn in the theme's detail colour, opaque, which
// the themes' contrast test holds at 4.5:1 on every screen background; the tint at the
// placeholder alpha was see-through.
TEST_F(BalanceViewsTest, TheOnlineBankingStatusLineTakesTheDetailColour) {
    // With the alpha at 0.5, a colour that used it would not be opaque and would fail below.
    theme().current().placeholderAlpha = 0.5;
    auto row = ui::Layouts::firstOfClass<BalanceCell>(BalanceCell::kClassName);
    ASSERT_TRUE(row);
    const auto colour = row->onlineBankingStatusAttributes().foregroundColor;
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->alpha, 1);
    EXPECT_EQ(cg::Color(*colour), UIColorOrvane::budgetLightTextColor());
}

}  // namespace
}  // namespace orv
