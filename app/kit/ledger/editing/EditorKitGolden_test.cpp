/*
 * Compares renderings of the keypad, the amount rows and the split lines with stored images. Each
 * test fills its views, lays them out, draws them at scale 2 and matches the result; the row tests
 * draw the whole window and crop it to the rows. Crop rectangles are in pixels while frames are in
 * points, so moving a row means doubling its new position for the crop. A change to the fonts, the
 * theme colours or a layout constant can alter the images.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"
#include "app/kit/ledger/editing/testing/AmountRowFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Renderings on real fonts, in the light look theme with its keypad colours.
class EditorKitGoldenTest : public testing::AmountRowTest {
protected:
    // The theme is set first, because the two keypad colours are then written into whichever theme
    // is current.
    EditorKitGoldenTest() : AmountRowTest(Measurer::Drawing) {
        theme().setTheme("theme_0", testing::lookTheme(testing::LookTheme::Light));
        auto& colours = theme().current().colors;
        colours["calculatorActionColor"] = cg::Color(0.12, 0.44, 0.84);
        colours["calculatorActionTextColor"] = cg::Color::white();
    }

    // Resolves a file name to its place in the source tree.
    static std::filesystem::path golden(const std::string& name) {
        return cg::testing::sourcePath("app/kit/ledger/editing/testing/goldens/" +
                                       name);
    }
};

// The keypad as a phone shows it, in both layouts: the plain one (done key, point separator)
// in American English and the currency one (currency code, comma separator) in German.
TEST_F(EditorKitGoldenTest, KeypadLayouts) {
    struct Case {
        const char* locale;
        bool currency;
        const char* file;
    };
    // The two cases differ in locale and layout at once, so each image covers a separator and a
    // key set together.
    for (const Case& c : {Case{"en_US", false, "KeypadPlain_en_US.png"},
                          Case{"de_DE", true, "KeypadCurrency_de_DE.png"}}) {
        SCOPED_TRACE(c.locale);
        // Set before the keypad is loaded, so that it is built under the case's locale.
        fnd::Locale::setCurrentLocale(fnd::Locale(c.locale));
        auto keyboard = UICalculatorKeyboard::loadFromNib();
        ASSERT_TRUE(keyboard);
        keyboard->setCurrencyKeyboard(c.currency);
        if (c.currency) {
            // No field is attached that could supply a currency here, so the test writes the code
            // on the key itself.
            keyboard->buttonCurrency()->setTitle(std::string("EUR"), ui::ControlStates::Normal);
        }
        // At scale 2 the 375 by 259 points become an image of 750 by 518 pixels.
        keyboard->setFrame(fnd::Rect(0, 0, 375, 259));
        // Takes away any bottom spacing, so the keys fill the frame given above.
        keyboard->keyboardBottomConstraint()->setConstant(0);
        keyboard->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*keyboard, 2);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(*image, golden(c.file)));
    }
}

// An amount row idle (symbol, every decimal) and one editing in euros over dollars (the
// typed form and the converted second line).
TEST_F(EditorKitGoldenTest, AmountRowIdleAndEditingInAnotherCurrency) {
    window_->setBackgroundColor(cg::Color::white());
    // The last argument is the currency's rate: one dollar is 0.8 euros, and an amount in euros is
    // divided by 0.8 to get dollars.
    auto usd = currency("USD", "$", 1);
    auto eur = currency("EUR", "\u20AC", 0.8);
    // The rows start at 20 and 70 points and stand directly under each other.
    auto idle = makeRow(AmountTextFieldCell::kClassName, 20);
    idle->titleLabel()->setText("Amount");
    idle->setValue(1234.5, usd, usd);
    auto editing = makeRow(AmountTextFieldCell::kClassName, 70);
    editing->titleLabel()->setText("Second amount");
    editing->setValue(0, eur, usd);
    ASSERT_TRUE(editing->textField()->becomeFirstResponder());
    // The keys 8, 0, separator and 5 are sent one by one, as the keypad would, and build up 80.5
    // from an empty amount.
    for (uint64_t key :
         {uint64_t(8), uint64_t(0), uint64_t(UICalculatorKeyboard::kSeparator), uint64_t(5)}) {
        editing->handleKeyboardItem(key);
    }
    EXPECT_EQ(editing->textField()->text(), "\u20AC80.5");
    // 80.5 € at 0.8 is 100.625 $: halves go to the even cent.
    EXPECT_EQ(editing->otherCurrencyAmountLabel()->text(), "$100.62");
    window_->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    // In pixels: 40 to 240 is 20 to 120 points, which takes in both rows and leaves out the rest
    // of the window.
    auto rows = image->imageByCroppingToPixelRect(fnd::Rect(0, 40, 750, 200));
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(*rows, golden("AmountRows.png")));
}

// A row with a detail text and the converter button before its amount, over a plain row with
// a detail text only.
TEST_F(EditorKitGoldenTest, AmountRowsWithADetailAndTheConverter) {
    window_->setBackgroundColor(cg::Color::white());
    auto usd = currency("USD", "$", 1);
    auto withConverter = makeRow(AmountTextFieldCell::kClassName, 20);
    withConverter->titleLabel()->setText("Rate");
    withConverter->detailLabel()->setText("EUR");
    // The handler does nothing; having one is what brings up the converter button.
    withConverter->setConverterHandler([] {});
    withConverter->setValue(1234.5, usd, usd);
    auto plain = makeRow(AmountTextFieldCell::kClassName, 70);
    plain->titleLabel()->setText("Budget");
    plain->detailLabel()->setText("per month");
    plain->setValue(80, usd, usd);
    // The texts and the handler were set after the rows were made, so each row is laid out again
    // to make room for them.
    for (const auto& row : {withConverter, plain}) {
        row->setNeedsLayout();
        row->layoutIfNeeded();
    }
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    // The same two row positions as in the test above, so the same crop fits.
    auto rows = image->imageByCroppingToPixelRect(fnd::Rect(0, 40, 750, 200));
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(*rows, golden("AmountRowsDetailConverter.png")));
}

// Two split lines (one uncategorised) over the footer with the total and the add button.
TEST_F(EditorKitGoldenTest, SplitLinesAndTheirTotal) {
    window_->setBackgroundColor(cg::Color::white());
    auto usd = currency("USD", "$", 1);
    auto food = Categories::create();
    food->setName("Food");
    food->setFlowType(2);
    auto first = makeRow<CategoryAmountTableViewCell>(CategoryAmountTableViewCell::kClassName, 20);
    first->setCategory(food, 12.5, usd);
    auto second = makeRow<CategoryAmountTableViewCell>(CategoryAmountTableViewCell::kClassName, 70);
    // A null category makes the uncategorised line.
    second->setCategory(nullptr, 7.5, usd);
    auto footer = ui::Layouts::firstOfClass<SplitTotalView>(SplitTotalView::kClassName);
    ASSERT_TRUE(footer);
    // Starts where the second line ends, at 70 plus 50 points.
    footer->setFrame(fnd::Rect(0, 120, 375, 50));
    window_->addSubview(footer);
    auto item = Transaction::create();
    item->setTransactionType(TransactionType::typeWithIdentifier(0));
    // The item repeats the two lines above, the null category included, so that footer and lines
    // describe the same split.
    item->addCategories(food);
    item->addCategories(nullptr);
    // Set by hand to match the lines: 12.5 and 7.5 make 20.
    item->setSum(20);
    footer->setItem(item);
    window_->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    // 300 pixels instead of 200: 20 to 170 points cover the two lines and the footer.
    auto rows = image->imageByCroppingToPixelRect(fnd::Rect(0, 40, 750, 300));
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(*rows, golden("SplitLines.png")));
}

}  // namespace
}  // namespace orv
