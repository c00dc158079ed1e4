/*
 * Checks how the guide row cells turn an item or a view model into texts, colours, images and
 * constraint constants. Each test loads a cell from its layout by class name, sets the placeholder
 * or select type where it matters, passes in the content and reads the result from the cell's own
 * views, with no table involved. Several tests feed one cell repeatedly, since a reused row has to
 * drop what it showed before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/features/lists/guides/CategoryItemCell.h"
#include "app/features/lists/guides/CustomImageItemCell.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/features/lists/guides/OVGuideEditCellViewModel.h"
#include "app/features/lists/guides/OVGuideEditViewCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

// The pixel list must match the size, 8 x 8 = 64. The picture is smaller than the icon slots
// tested below, so a result of the slot's size shows that it was scaled.
cg::ImagePtr square() {
    return cg::Image::imageWithPixels(8, 8, std::vector<cg::Pixel>(64, cg::Pixel{0, 0, 0, 255}));
}

class GuideItemCellsTest : public testing::UIKitTest {
protected:
    // Gives the tint a fixed colour of its own, so that it can be told from the placeholder
    // colour.
    GuideItemCellsTest() {
        theme().current().namedColors["tintColor"] = cg::Color(0.1, 0.3, 0.8, 1);
    }
    // The theme getters return optionals, so both helpers fall back to a plain colour when the
    // theme has no entry.
    static cg::Color tint() { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }
    static cg::Color placeholder() {
        return UIColorOrvane::placeholderColor().value_or(cg::Color::white(0.5));
    }
};

// A subcategory shows "Parent: Child" in the tint with its icon, the title 5 points after the
// icon; nothing (or another kind of record) shows the placeholder in the placeholder colour,
// the title where the icon would start.
TEST_F(GuideItemCellsTest, CategoryRowsShowFullNamesOrThePlaceholder) {
    auto cell = ui::Layouts::firstOfClass<CategoryItemCell>(CategoryItemCell::kClassName);
    ASSERT_TRUE(cell);
    cell->setPlaceholderString("Category");
    auto parent = Categories::create();
    parent->setName("Home");
    auto child = Categories::create();
    child->setName("Rent");
    child->setParentCategory(parent);
    child->setCachedImage(square());
    // An item is a variant that holds records by their base pointer, hence the cast.
    cell->setItem(std::static_pointer_cast<BaseGuideObject>(child));
    EXPECT_EQ(cell->itemTitleLabel()->text(), "Home: Rent");
    EXPECT_EQ(cell->itemTitleLabel()->textColor(), tint());
    const fnd::Rect icon = cell->itemImageView()->frame();
    EXPECT_EQ(icon, fnd::Rect(15, 10, 30, 30));
    ASSERT_TRUE(cell->itemImageView()->image());
    // The 8 x 8 source has become 30 x 30, the size of the slot.
    EXPECT_EQ(cell->itemImageView()->image()->size(), fnd::Size(30, 30));
    EXPECT_DOUBLE_EQ(cell->titleLeadeingConstaint()->constant(), 15 + 30 + 5);

    auto payee = Payee::create();
    payee->setName("Shop");
    // The cell still shows the subcategory when the loop begins, so the icon, the tint and the
    // wider inset of 50 must all be taken back. The payee has a name, yet "Shop" must not appear,
    // because a record of another kind counts as no category.
    for (ItemCell::Item item : {ItemCell::Item(std::monostate{}),
                                ItemCell::Item(std::static_pointer_cast<BaseGuideObject>(payee))}) {
        cell->setItem(item);
        EXPECT_EQ(cell->itemTitleLabel()->text(), "Category");
        EXPECT_EQ(cell->itemTitleLabel()->textColor(), placeholder());
        EXPECT_FALSE(cell->itemImageView()->image());
        EXPECT_DOUBLE_EQ(cell->titleLeadeingConstaint()->constant(), 15);
    }
}

// The icon slot by kind of item and select type.
TEST_F(GuideItemCellsTest, CustomImageRowsSizeTheIconSlotByItem) {
    auto withIcon = Payee::create();
    withIcon->setName("Café");
    withIcon->setCachedImage(square());
    auto plain = Payee::create();
    plain->setName("Bob");
    auto account = Balance::create();
    account->setName("Wallet");
    account->setBalanceType(Balance::kCashFlow);
    auto currency = Currency::create();
    // XTS is the ISO 4217 code reserved for testing, which suits the case of a currency without a
    // picture.
    currency->setKey("XTS");

    // The inputs are the item and the select type; the other fields are what the row should show,
    // and the label only names the case in a failure.
    struct Case {
        const char* label;
        ItemCell::Item item;
        int32_t selectType;
        double width;
        double spacing;
        std::string title;
        bool image;
    };
    // The slot is either open, width 20 and spacing 5, or folded, 0 and 0, so that a title without
    // a picture starts where the icon would. An account has a picture here without one being set
    // on it. The select type changes only its title: types 1 and 2 use titleString(), types 0 and
    // 3 the bare name.
    const std::vector<Case> cases = {
        {"icon", std::static_pointer_cast<BaseGuideObject>(withIcon), 0, 20, 5, "Café", true},
        {"no icon", std::static_pointer_cast<BaseGuideObject>(plain), 0, 0, 0, "Bob", false},
        {"account", std::static_pointer_cast<BaseGuideObject>(account), 0, 20, 5, "Wallet", true},
        {"account type 1", std::static_pointer_cast<BaseGuideObject>(account), 1, 20, 5,
         account->titleString(), true},
        {"account type 2", std::static_pointer_cast<BaseGuideObject>(account), 2, 20, 5,
         account->titleString(), true},
        {"account type 3", std::static_pointer_cast<BaseGuideObject>(account), 3, 20, 5, "Wallet",
         true},
        {"currency without picture", currency, 0, 0, 0, "XTS", false},
        {"nothing", std::monostate{}, 0, 0, 0, "Pick", false},
    };
    // Colour checks such as those of the category row would prove nothing if both colours were the
    // same.
    EXPECT_NE(tint(), placeholder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new cell for each case, so that no result depends on the order of the table.
        auto cell = ui::Layouts::firstOfClass<CustomImageItemCell>(CustomImageItemCell::kClassName);
        ASSERT_TRUE(cell);
        cell->setPlaceholderString("Pick");
        cell->setSelectType(c.selectType);
        cell->setItem(c.item);
        EXPECT_DOUBLE_EQ(cell->imageViewWidthConstraint()->constant(), c.width);
        EXPECT_DOUBLE_EQ(cell->labelLeftSpaceLayoutConstraint()->constant(), c.spacing);
        // The height stays at 20 even when the slot is folded; only the width and the spacing
        // change.
        EXPECT_DOUBLE_EQ(cell->imageViewHeightConstraint()->constant(), 20);
        EXPECT_EQ(cell->titleLabel()->text(), c.title);
        EXPECT_EQ(static_cast<bool>(cell->customImageView()->image()), c.image);
    }
    // Keeps the table meaningful: if titleString() were just the name, the cases for types 1 and 2
    // could not be told from the others.
    EXPECT_NE(account->titleString(), "Wallet");

    auto cell = ui::Layouts::firstOfClass<CustomImageItemCell>(CustomImageItemCell::kClassName);
    cell->setItem(std::static_pointer_cast<BaseGuideObject>(withIcon));
    // Hiding folds the slot although the item has an icon, and showing it again brings back 20 and
    // 5 without the item being set a second time.
    cell->hideImage(true);
    EXPECT_DOUBLE_EQ(cell->imageViewWidthConstraint()->constant(), 0);
    EXPECT_DOUBLE_EQ(cell->labelLeftSpaceLayoutConstraint()->constant(), 0);
    cell->hideImage(false);
    EXPECT_DOUBLE_EQ(cell->imageViewWidthConstraint()->constant(), 20);
    EXPECT_DOUBLE_EQ(cell->labelLeftSpaceLayoutConstraint()->constant(), 5);
}

// The row binds a model to the header it hosts: texts, separator and the three handlers; a
// fresh header replaces the one shown before.
TEST_F(GuideItemCellsTest, TheHeaderRowBindsItsModel) {
    auto cell = ui::Layouts::firstOfClass<OVGuideEditViewCell>(OVGuideEditViewCell::kClassName);
    ASSERT_TRUE(cell);
    auto first = ui::Layouts::firstOfClass<GuideEditView>(GuideEditView::kClassName);
    auto second = ui::Layouts::firstOfClass<GuideEditView>(GuideEditView::kClassName);
    cell->setGuideEditView(first);
    cell->setGuideEditView(second);
    EXPECT_EQ(cell->stackView()->arrangedSubviews(),
              std::vector<std::shared_ptr<ui::View>>{second});
    // Checked apart from the arranged list, because a UIKit stack view can drop a view from its
    // arrangement and still keep it as a subview.
    EXPECT_FALSE(first->superview());

    std::vector<std::string> names;
    int taps = 0;
    OVGuideEditCellViewModel model;
    model.setPlaceholder("Name");
    model.setName("Savings");
    model.setNeedShowBottomSeparator(true);
    model.setNameHandler([&](const std::string& name) { names.push_back(name); });
    model.setImageClickHandler([&] { ++taps; });
    cell->configureForViewModel(model);
    EXPECT_EQ(second->nameField()->placeholder(), "Name");
    EXPECT_EQ(second->nameField()->text(), "Savings");
    EXPECT_TRUE(UITableViewCellExtensions::bottomSeparator(*cell));
    // Clearing the field reports an empty name through the handler. The single entry expected
    // below also shows that filling in "Savings" while binding did not count as an edit.
    second->clearTextField();
    second->imageButtonClick();
    EXPECT_EQ(names, std::vector<std::string>{""});
    EXPECT_EQ(taps, 1);
    // The row is bound again with the flag off, and the separator added by the first binding has
    // to go.
    model.setNeedShowBottomSeparator(false);
    cell->configureForViewModel(model);
    EXPECT_FALSE(UITableViewCellExtensions::bottomSeparator(*cell));
}

}  // namespace
}  // namespace orv
