/*
 * Tests the date row by loading it from its registered layout, filling it with transactions dated
 * relative to the current time, and reading back labels, badge and constraint. One table of cases
 * covers the choice of state and its look; the other tests cover the badge's life and size, the
 * mirrored layout, and the way of a tap through a real table in a window. Frames are read only
 * after a layout pass, since constraints take effect there.
 */
#include "app/kit/ledger/editing/DatePeriodicityCell.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using Status = DatePeriodicityCell::Status;

class DatePeriodicityCellTest : public testing::UIKitTest {
protected:
    DatePeriodicityCellTest() {
        auto& theme = this->theme().current();
        // Four different colours, so a state drawn in another's colour fails. Pending and planned
        // share one and are told apart by their text.
        theme.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        theme.colors["transactionStateRegisteredColor"] = cg::Color(0.1, 0.7, 0.4, 1);
        theme.colors["transactionStatePlannedColor"] = cg::Color(0.95, 0.5, 0.05, 1);
        theme.colors["transactionStateOverdueColor"] = cg::Color(1, 0.2, 0.2, 1);
    }

    // `offset` is in seconds from now: -86400 dates the transaction a day back, 86400 a day ahead.
    static std::shared_ptr<Transaction> make(int32_t classType, double offset, bool pending = false,
                                             int32_t type = 0) {
        auto made = Transaction::create();
        made->setTransactionType(TransactionType::typeWithIdentifier(type));
        made->setTransactionClassType(classType);
        made->setIsPending(pending);
        made->setDate(fnd::Date(fnd::Date::now().timeIntervalSince1970() + offset));
        return made;
    }

    // Widens the row from its built 320 points to 375. The content view is resized by hand as
    // well, because the badge and the labels are constrained to it.
    std::shared_ptr<DatePeriodicityCell> makeCell() {
        auto cell = ui::Layouts::firstOfClass<DatePeriodicityCell>(DatePeriodicityCell::kClassName);
        cell->setFrame(fnd::Rect(0, 0, 375, 50));
        cell->contentView()->setFrame(cell->bounds());
        return cell;
    }
};

TEST_F(DatePeriodicityCellTest, TheStatusFollowsTheClassAndTheDate) {
    const double day = 86400;
    const cg::Color tint = UIColorOrvane::tintColor().value();
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> edited;
        std::shared_ptr<Transaction> stored;
        Status status;
        std::string text;
        cg::Color colour;
    };
    // Class values 0 and 3 go by the pending flag, 1 goes by the date, 2 ignores the date, and 5
    // falls to the template default. Type 7 appears twice: with a stored transaction it is System,
    // without one the same edited copy reads as Paid.
    const Case cases[] = {
        {"registered", make(0, -day), nullptr, Status::Paid, "PAID",
         UIColorOrvane::transactionStateRegisteredColor()},
        {"imported and pending", make(3, -day, true), nullptr, Status::Pending, "PENDING",
         UIColorOrvane::transactionStatePlannedColor()},
        {"planned yesterday", make(1, -day), nullptr, Status::Overdue, "OVERDUE",
         UIColorOrvane::transactionStateOverdueColor()},
        {"planned tomorrow", make(1, day), nullptr, Status::Planned, "PLANNED",
         UIColorOrvane::transactionStatePlannedColor()},
        {"planned automatic in the past", make(2, -day), nullptr, Status::Planned, "PLANNED",
         UIColorOrvane::transactionStatePlannedColor()},
        {"a template", make(5, -day), nullptr, Status::Template, "PAID", tint},
        {"a pending template", make(5, -day, true), nullptr, Status::Template, "PENDING", tint},
        {"a stored opening balance", make(0, -day, false, 7), make(0, -day, false, 7),
         Status::System, "", tint},
        {"a new opening balance", make(0, -day, false, 7), nullptr, Status::Paid, "PAID",
         UIColorOrvane::transactionStateRegisteredColor()},
    };
    // Each case gets a new cell, so no badge or colour carries over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is read here and again inside the fill; offsets of a whole day keep both
        // readings on the same side of the date.
        EXPECT_EQ(DatePeriodicityCell::statusFor(*c.edited, c.stored.get(), fnd::Date::now()),
                  c.status);
        auto cell = makeCell();
        cell->setTransactionEditing(c.edited, c.stored);
        EXPECT_EQ(cell->typeLabel()->text(), c.text);
        for (const auto& label : {cell->dateLabel(), cell->timeLabel(), cell->typeLabel()}) {
            EXPECT_EQ(label->textColor(), c.colour);
        }
        // A badge exists exactly when the state is not System.
        EXPECT_EQ(cell->badgeButton() != nullptr, c.status != Status::System);
        if (cell->badgeButton()) {
            EXPECT_EQ(cell->badgeButton()->tintColor(), c.colour);
        }
        // Checked for the system case too, since the fill sets the constant outside its two
        // branches.
        EXPECT_DOUBLE_EQ(cell->typeRightConstraint()->constant(), 51);
        EXPECT_EQ(cell->dateLabel()->text(),
                  OVDateFormatters::dateFormatterShortDate()->stringFromDate(*c.edited->date()));
    }
}

// The badge's width is the state text's at creation plus 65, and stays; a system transaction
// drops the badge.
TEST_F(DatePeriodicityCellTest, TheBadgeIsMeasuredOnceAndDroppedForSystemTypes) {
    auto cell = makeCell();
    EXPECT_EQ(cell->dateLabel()->font(), fnd::Font("HelveticaNeue-CondensedBold", 17));
    EXPECT_EQ(cell->timeLabel()->font(), fnd::Font("HelveticaNeue-CondensedBold", 12));
    cell->setTransactionEditing(make(0, -10), nullptr);
    // This second owner keeps the button alive after the cell drops it, so that its superview can
    // still be checked at the end.
    auto badge = cell->badgeButton();
    ASSERT_TRUE(badge);
    cell->layoutIfNeeded();
    // The expected width repeats the rule of the code: text width plus 65, cut to whole points.
    const double width =
        std::trunc(BaseTableCell::measuredTextWidth("PAID", cell->typeLabel()->font()) + 65);
    EXPECT_DOUBLE_EQ(badge->frame().width(), width);
    // The content is 50 high, so the badge is 51.
    EXPECT_DOUBLE_EQ(badge->frame().height(), cell->contentView()->bounds().height() + 1);
    EXPECT_DOUBLE_EQ(cg::maxX(badge->frame()), cell->contentView()->bounds().width());
    // The state goes from paid to overdue, a text of another length; the same button with the same
    // width shows that nothing is measured again.
    cell->setTransactionEditing(make(1, -86400), nullptr);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->badgeButton(), badge);
    EXPECT_DOUBLE_EQ(badge->frame().width(), width);
    // The same object serves as edited and stored copy, because only a stored system type removes
    // the badge.
    auto system = make(0, -10, false, 8);
    cell->setTransactionEditing(system, system);
    EXPECT_EQ(cell->badgeButton(), nullptr);
    EXPECT_EQ(badge->superview(), nullptr);
}

// The direction must be set before the fill, as makeBadgeButton picks its constraints from it when
// the badge is created.
TEST_F(DatePeriodicityCellTest, RightToLeftPutsTheBadge13PointsFromTheLeft) {
    ui::Environment environment = ui::Environment::phone();
    environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    setEnvironment(environment);
    auto cell = makeCell();
    cell->setTransactionEditing(make(1, 86400), nullptr);
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->badgeButton()->frame().origin.x, 13);
    EXPECT_EQ(cell->typeLabel()->textAlignment(), fnd::TextAlignment::Left);
}

// A tap on the badge reaches the table's delegate as its row's accessory tap, unless the
// planned-only mode dimmed it; YES changes nothing back.
class AccessoryRecorder : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::shared_ptr<DatePeriodicityCell> cell;
    // Rows in the order their accessory taps arrived.
    std::vector<int64_t> tapped;
    // Two rows, with the cell under test in the second: a tap reported for row 1 shows that the
    // row was really looked up and is not just zero.
    int64_t tableViewNumberOfRowsInSection(ui::TableView&, int64_t) override { return 2; }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&,
                                                        const ui::IndexPath& path) override {
        if (path.row == 1) {
            return cell;
        }
        return ui::create<ui::TableViewCell>();
    }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                           const ui::IndexPath& path) override {
        tapped.push_back(path.row);
    }
};

TEST_F(DatePeriodicityCellTest, BadgeTapsReachTheTableUnlessDimmed) {
    auto window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
    window->makeKeyAndVisible();
    auto table = ui::create<ui::TableView>(window->bounds());
    window->addSubview(table);
    auto recorder = std::make_shared<AccessoryRecorder>();
    recorder->cell = makeCell();
    // The fill creates the badge, so it has to come before the tap.
    recorder->cell->setTransactionEditing(make(0, -10), nullptr);
    table->setDataSource(recorder);
    table->setDelegate(recorder);
    table->reloadData();
    // Places the rows; the tap is matched to a row by its position in the table, so it needs their
    // final frames.
    window->layoutIfNeeded();
    ASSERT_TRUE(ui::testing::tap(recorder->cell->badgeButton()));
    EXPECT_EQ(recorder->tapped, (std::vector<int64_t>{1}));

    // True returns at once and leaves a badge that takes touches as it was.
    recorder->cell->setTypeEnabled(true);
    EXPECT_TRUE(recorder->cell->badgeButton()->isUserInteractionEnabled());
    recorder->cell->setTypeEnabled(false);
    // The dimmed colour comes from the theme tint, not from the registered colour the row had
    // after its fill.
    const cg::Color dimmed = UIColorOrvane::tintColor().value().colorWithAlphaComponent(0.5);
    EXPECT_EQ(recorder->cell->typeLabel()->textColor(), dimmed);
    EXPECT_EQ(recorder->cell->badgeButton()->tintColor(), dimmed);
    // The result is not asserted; what counts is that the recorder still holds just the one tap
    // from before.
    ui::testing::tap(recorder->cell->badgeButton());
    EXPECT_EQ(recorder->tapped.size(), 1u);
    // Enabling again changes nothing; a fill resets the colours but not the touches.
    recorder->cell->setTypeEnabled(true);
    EXPECT_FALSE(recorder->cell->badgeButton()->isUserInteractionEnabled());
    recorder->cell->setTransactionEditing(make(0, -10), nullptr);
    EXPECT_EQ(recorder->cell->typeLabel()->textColor(),
              UIColorOrvane::transactionStateRegisteredColor());
    EXPECT_FALSE(recorder->cell->badgeButton()->isUserInteractionEnabled());

    // Acts on the labels alone, apart from the badge's touches checked above.
    recorder->cell->setEnabled(false);
    EXPECT_FALSE(recorder->cell->dateLabel()->isEnabled());
    EXPECT_FALSE(recorder->cell->timeLabel()->isEnabled());
}

}  // namespace
}  // namespace orv
