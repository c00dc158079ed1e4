/*
 * Checks the item row and the date row through cells built from their registered layouts. The
 * tests set values as a form would and read back the title, the field, the clear button and the
 * leading constraint. Expected colours and date texts come from the same palette and formatters
 * the rows use, so the checks hold under whichever theme and locale the tests run.
 */
#include "app/kit/common/ItemCell.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class ItemCellTest : public testing::UIKitTest {
protected:
    // Looks the layout up by the cell's class name, so the rows must be registered before a test
    // calls this. The placeholder is set first, which lets an empty row be told from an untouched
    // one.
    template <typename Cell>
    std::shared_ptr<Cell> make() {
        auto cell = ui::Layouts::firstOfClass<Cell>(Cell::kClassName);
        cell->setPlaceholderString("Choose");
        return cell;
    }
};

TEST_F(ItemCellTest, ShowsEachKindOfValue) {
    auto payee = Payee::create();
    payee->setName("Grocer");
    auto currency = Currency::create();
    currency->setKey("EUR");
    const fnd::Date date(1678867200);
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    const cg::Color placeholder = UIColorOrvane::placeholderColor().value_or(cg::Color::white(0.5));
    struct Case {
        const char* name;
        ItemCell::Item item;
        std::string title;
        cg::Color colour;
    };
    // The first two cases differ in what is stored but must look the same: no value and an empty
    // text both give the placeholder.
    const Case cases[] = {
        {"nothing", std::monostate{}, "Choose", placeholder},
        {"an empty text", std::string(), "Choose", placeholder},
        {"a text", std::string("Weekly shop"), "Weekly shop", tint},
        {"a date", date, OVDateFormatters::dateFormatterShortDateShortTime()->stringFromDate(date),
         tint},
        {"a currency: its code", currency, "EUR", tint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new row for each case, so that no title, colour or field is carried over from the case
        // before.
        auto cell = make<ItemCell>();
        cell->setItem(c.item);
        EXPECT_EQ(cell->titleLabel()->text(), c.title);
        EXPECT_EQ(cell->titleLabel()->textColor(), c.colour);
        EXPECT_FALSE(cell->titleLabel()->isHidden());
        EXPECT_EQ(cell->textField(), nullptr) << "no field but for payees and classes";
        // The constant is set in layoutSubviews, so layout has to run before it is read. None of
        // these values brings an icon, the currency having been given no image, hence the plain
        // margin.
        cell->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(cell->titleLabelLeftConstraint()->constant(),
                         ItemCell::kTitleLeadingWithoutIcon);
    }
}

TEST_F(ItemCellTest, APayeeOrAClassShowsInOneDisabledFieldMadeOnce) {
    auto cell = make<ItemCell>();
    auto payee = Payee::create();
    payee->setName("Grocer");
    cell->setItem(std::static_pointer_cast<BaseGuideObject>(payee));
    auto field = cell->textField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Grocer");
    EXPECT_EQ(field->placeholder(), "Choose");
    EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(cell->titleLabel()->isHidden());
    EXPECT_EQ(cell->imageView()->image(), nullptr);

    auto kind = ClassType::create();
    kind->setName("Business");
    // Going from payee to class and back would add a second and a third field if the row made one
    // per item.
    cell->setItem(std::static_pointer_cast<BaseGuideObject>(kind));
    cell->setItem(std::static_pointer_cast<BaseGuideObject>(payee));
    EXPECT_EQ(cell->textField(), field) << "the same field however often the item is set";
    // Counting the subviews catches a leftover field that textField() alone would not reveal,
    // since it returns just the latest one.
    size_t fields = 0;
    for (const auto& view : cell->contentView()->subviews()) {
        fields += std::dynamic_pointer_cast<ui::FloatingLabelTextField>(view) ? 1 : 0;
    }
    EXPECT_EQ(fields, 1u);

    // Another kind of value hides the field again.
    cell->setItem(std::string("Note"));
    EXPECT_TRUE(field->isHidden());
    EXPECT_EQ(cell->titleLabel()->text(), "Note");
}

TEST_F(ItemCellTest, TheClearButtonEmptiesTheRowAfterTheHandler) {
    auto cell = make<ItemCell>();
    int cleared = 0;
    // The check inside the handler pins the order: it can still read the text that is being
    // cleared, and the row is emptied afterwards.
    cell->setItemClearButtonHandler([&] {
        ++cleared;
        EXPECT_EQ(std::get<std::string>(cell->item()), "Weekly shop") << "not emptied yet";
    });
    // A handler alone isn't enough to show the button; it appears once the text is set below.
    EXPECT_FALSE(cell->showClearButton()) << "no item";
    cell->setItem(std::string("Weekly shop"));
    EXPECT_TRUE(cell->showClearButton());
    // Sends the control event a tap would, so the wrapper around the handler runs too, not just
    // the handler.
    cell->clearButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(cell->item()));
    EXPECT_FALSE(cell->showClearButton());
    EXPECT_EQ(cell->titleLabel()->text(), "Choose");
}

TEST_F(ItemCellTest, ADateRowShowsTheDateThroughItsFormatter) {
    auto cell = make<DateCell>();
    const fnd::Date date(1678867200);
    // Setting a style makes the row's own formatter, so setDate uses it in place of the shared
    // short one. Medium without a time differs from the default styles, so falling back to them
    // would show in the text.
    cell->setDateStyle(fnd::DateFormatterStyle::Medium);
    cell->setTimeStyle(fnd::DateFormatterStyle::None);
    cell->setDate(date);
    EXPECT_EQ(cell->textLabel()->text(), cell->dateFormatter()->stringFromDate(date));
    EXPECT_EQ(cell->date(), date);
    cell->setDate(std::nullopt);
    EXPECT_EQ(cell->textLabel()->text(), "Choose");
    EXPECT_EQ(cell->textLabel()->textColor(), cg::Color::white(2.0 / 3.0));
}

}  // namespace
}  // namespace orv
