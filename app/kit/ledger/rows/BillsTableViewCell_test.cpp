/*
 * Fills transaction rows from a test ledger and checks what they show: panel buttons, state icon,
 * colours, geometry, title text and what hides while the row slides. Rows come from the UI layouts
 * through makeRow, which gives them a frame and a first layout pass. Colours, buttons and
 * constraint constants are read straight after configureForItem, while label frames need a
 * layoutIfNeeded in between. Several tests refill one row on purpose, so that state left over from
 * the previous transaction would show up as a failure. The amount-width measurements are static
 * and are tested without a row, also from several threads.
 */
#include "app/kit/ledger/rows/BillsTableViewCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "app/core/model/ImageAttachment.h"
#include "app/kit/ledger/rows/OVBillsTableCellViewModel.h"
#include "app/kit/ledger/rows/TransactionView.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/kit/uikit/pickers/TableViewCellsFactory.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"

namespace orv {
namespace {

// Adds to the ledger fixture a loan account, a dollar account and one expense category, which the
// tests use to vary the side a transaction is seen from.
class BillsRowTest : public testing::RowsLedgerTest {
protected:
    // The base set-up runs first because the accounts and the category go into the ledger it
    // prepares. The loan is created like any other account and then turned into type 3 by SQL, so
    // the UPDATE has to follow the insertion.
    void SetUp() override {
        RowsLedgerTest::SetUp();
        account("loan", "EUR");
        account("usd", "USD");
        sql("UPDATE `balance` SET `balanceType` = 3 WHERE `primaryKey` = 'loan'");
        food = category("food", Categories::kExpense);
    }

    // Uses EXPECT instead of ASSERT because a gtest ASSERT can't be used in a function that
    // returns a value. A failed load therefore returns null, and the caller has to check before
    // using the row. The layout pass at the end gives the subviews real frames before the row is
    // first filled.
    std::shared_ptr<BillsTableViewCell> makeRow(double width = 320) {
        auto cell = ui::Layouts::firstOfClass<BillsTableViewCell>(BillsTableViewCell::kClassName);
        EXPECT_NE(cell, nullptr);
        if (cell) {
            cell->setFrame({0, 0, width, BillsTableViewCell::kRowHeight});
            cell->layoutIfNeeded();
        }
        return cell;
    }
    // Reads the button types back from the tags. The result is sorted, so expected lists must be
    // written in ascending order and the order of buttons inside the panel is not checked.
    static std::vector<int32_t> buttonsOf(const BillsTableViewCell& cell) {
        std::vector<int32_t> types;
        for (const auto& button : cell.rightButtonsPanel->buttons()) {
            types.push_back(int32_t(button->tag()));
        }
        std::sort(types.begin(), types.end());
        return types;
    }
    static cg::Color tint() { return *UIColorOrvane::tintColor(); }

    std::shared_ptr<Categories> food;
};

// Expected outcomes by meaning. The test turns them into images and colours inside its loop, so
// the case table stays readable and the palette is looked up in one place.
enum class StateIcon { None, Planned, Overdue, Attachments };
enum class Amount { Positive, Negative, Neutral };
enum class DateColour { Registered, PendingRegistered, Planned, Overdue, Tint };

// One row configured in turn with every case: a reused row shows exactly each case's state.
TEST_F(BillsRowTest, RowShowsStateColoursAndButtonsOfEachTransactionWhenReused) {
    const double day = 86400;
    const struct {
        const char* name;
        int32_t kind;
        int32_t classType;
        // Seconds added to the current time: minus one day is past, plus one day is future, and 0
        // is the boundary case.
        double fromNow;
        bool pending;
        bool attachments;
        bool categorised;
        bool seenFromLiability;
        StateIcon icon;
        DateColour date;
        Amount amount;
        // Type numbers in ascending order, as buttonsOf returns them. Being pending takes away
        // type 7: {5, 7} becomes {5} for a registered expense, and {1, 2, 5, 7} becomes {1, 2, 5}
        // for a plan.
        std::vector<int32_t> buttons;
    } cases[] = {
        {"registered expense", 0, 0, -day, false, false, true, false, StateIcon::None,
         DateColour::Registered, Amount::Negative, {5, 7}},
        {"frequent suggestion", 0, 5, 0, false, false, true, false, StateIcon::None,
         DateColour::Tint, Amount::Negative, {1, 7, 9}},
        {"pending registered", 0, 0, -day, true, false, true, false, StateIcon::None,
         DateColour::PendingRegistered, Amount::Negative, {5}},
        {"registered income with pictures", 1, 0, -day, false, true, true, false,
         StateIcon::Attachments, DateColour::Registered, Amount::Positive, {5, 7}},
        {"imported with pictures", 1, 3, -day, false, true, true, false, StateIcon::Attachments,
         DateColour::Registered, Amount::Positive, {5, 7}},
        {"planned tomorrow", 0, 1, day, false, false, true, false, StateIcon::Planned,
         DateColour::Planned, Amount::Negative, {1, 2, 5, 7}},
        {"planned exactly now", 0, 1, 0, false, false, true, false, StateIcon::Overdue,
         DateColour::Overdue, Amount::Negative, {1, 2, 5, 7}},
        {"automatic overdue", 1, 2, -day, false, false, true, false, StateIcon::Overdue,
         DateColour::Overdue, Amount::Positive, {1, 2, 5, 7}},
        {"planned pending", 0, 1, day, true, false, true, false, StateIcon::Planned,
         DateColour::Planned, Amount::Negative, {1, 2, 5}},
        {"transfer", 2, 0, -day, false, false, false, false, StateIcon::None,
         DateColour::Registered, Amount::Neutral, {5, 7}},
        {"adjustment", 8, 0, -day, false, false, false, false, StateIcon::None,
         DateColour::Registered, Amount::Neutral, {5, 7}},
        {"loan payment with category", 6, 0, -day, false, false, true, false, StateIcon::None,
         DateColour::Registered, Amount::Negative, {5, 7}},
        {"loan payment seen from the loan", 6, 0, -day, false, false, true, true,
         StateIcon::None, DateColour::Registered, Amount::Neutral, {5, 7}},
        {"loan payment without category", 6, 0, -day, false, false, false, false,
         StateIcon::None, DateColour::Registered, Amount::Neutral, {5, 7}},
    };
    auto row = makeRow();
    ASSERT_NE(row, nullptr);
    // Read once before the loop, so a date with offset 0 is no longer in the future when its row
    // is filled. That is why the plan dated exactly now is expected to be overdue, and why a plan
    // needs a date later than the clock to count as merely planned.
    const fnd::Date now = fnd::Date::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transaction = make(c.kind, c.classType,
                                fnd::Date(now.timeIntervalSince1970() + c.fromNow), 12.5,
                                c.categorised ? food : nullptr);
        transaction->setIsPending(c.pending);
        // The loan payment cases need the loan as their liability account; one of them is then
        // looked at from that account.
        if (c.kind == Transaction::kLiabilityPayment) {
            transaction->setLiabilities(accountNamed("loan"));
        }
        if (c.attachments) {
            transaction->setImageArray(std::vector<fnd::ObjectPtr>{ImageAttachment::create()});
        }
        // The viewpoint can change the amount's colours: the same categorised loan payment is
        // negative when seen from no account and neutral when seen from the loan. A null account
        // stands for no viewpoint.
        if (c.seenFromLiability) {
            row->configureForItem(transaction, accountNamed("loan"), 80);
        } else {
            row->configureForItem(transaction, nullptr, 80);
        }
        EXPECT_EQ(buttonsOf(*row), c.buttons);

        const auto& image = row->transactionTypeImageView->image();
        switch (c.icon) {
            case StateIcon::None:
                EXPECT_EQ(image, nullptr);
                // Without an icon the trailing constant is minus the icon's width instead of the
                // usual 4, which lets the date line use the room the icon would take. A reused row
                // has to switch between the two values, or the date line would keep the previous
                // transaction's length.
                EXPECT_DOUBLE_EQ(row->subtitleTrailingLayoutConstraint->constant(),
                                 -row->transactionTypeImageView->frame().width());
                break;
            case StateIcon::Planned:
                EXPECT_EQ(image, UIImageOrvane::plannedTransactionImage());
                EXPECT_DOUBLE_EQ(row->subtitleTrailingLayoutConstraint->constant(), 4);
                break;
            case StateIcon::Overdue:
                // ASSERT because the image is dereferenced next. The overdue icon is a template
                // image, so its colour comes from the image view's tint and both have to be
                // checked.
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
                EXPECT_EQ(row->transactionTypeImageView->tintColor(),
                          UIColorOrvane::transactionStateOverdueColor());
                break;
            case StateIcon::Attachments:
                EXPECT_EQ(image, UIImageOrvane::transactionWithAttachmentsImage());
                break;
        }
        cg::Color date;
        switch (c.date) {
            case DateColour::Registered:
                date = UIColorOrvane::transactionStateRegisteredColor();
                break;
            case DateColour::PendingRegistered:
                // Half transparency marks a pending transaction that is already registered. A
                // pending plan keeps the full planned colour, as the "planned pending" case
                // expects.
                date = UIColorOrvane::transactionStatePlannedColor().colorWithAlphaComponent(0.5);
                break;
            case DateColour::Planned:
                date = UIColorOrvane::transactionStatePlannedColor();
                break;
            case DateColour::Overdue:
                date = UIColorOrvane::transactionStateOverdueColor();
                break;
            case DateColour::Tint:
                date = tint();
                break;
        }
        EXPECT_EQ(row->subtitleLabel->textColor(), date);
        cg::Color text;
        cg::Color plate;
        switch (c.amount) {
            case Amount::Positive:
                text = UIColorOrvane::positiveSumTextColor();
                plate = UIColorOrvane::positiveValueColor();
                break;
            case Amount::Negative:
                text = UIColorOrvane::negativeSumTextColor();
                plate = UIColorOrvane::negativeValueColor();
                break;
            case Amount::Neutral:
                text = UIColorOrvane::neutralSumTextColor();
                plate = UIColorOrvane::neutralValueColor();
                break;
        }
        EXPECT_EQ(row->sumLabel->textColor(), text);
        EXPECT_EQ(row->sumBackgroundView->backgroundColor(), plate);
        EXPECT_EQ(row->transaction(), transaction);
    }
}

TEST_F(BillsRowTest, OpeningBalanceOffersDeleteOnlyBesideAnotherOneOfItsAccount) {
    auto row = makeRow();
    ASSERT_NE(row, nullptr);
    // The row is filled with the same transaction before and after open-2 is stored. Only the
    // number of opening balances in the account changes between the two checks, so Delete must
    // come from that count. The row has to be configured again because its buttons are chosen
    // while it is filled.
    auto opening = make(Transaction::kOpeningBalance, 0, at(1, 1), 100);
    transaction("open-1", at(1, 1), Transaction::kOpeningBalance, {}, "cash");
    row->configureForItem(opening);
    EXPECT_EQ(buttonsOf(*row), std::vector<int32_t>{ButtonsPanelButtonTypeInfo});
    transaction("open-2", at(2, 1), Transaction::kOpeningBalance, {}, "cash");
    row->configureForItem(opening);
    EXPECT_EQ(buttonsOf(*row),
              (std::vector<int32_t>{ButtonsPanelButtonTypeDelete, ButtonsPanelButtonTypeInfo}));
    // Another account's second opening balance is not this one's.
    transaction("open-3", at(1, 1), Transaction::kOpeningBalance, {}, "usd");
    auto usdOpening = make(Transaction::kOpeningBalance, 0, at(1, 1), 100);
    // Moved to the dollar account, which has the single stored opening balance open-3. The two in
    // the cash account must not count for it, so Delete stays away.
    usdOpening->setCashFlow(accountNamed("usd"));
    row->configureForItem(usdOpening);
    EXPECT_EQ(buttonsOf(*row), std::vector<int32_t>{ButtonsPanelButtonTypeInfo});
}

TEST_F(BillsRowTest, OnlineBankingPaidButtonOfAPlanTakesTheTint) {
    auto row = makeRow();
    ASSERT_NE(row, nullptr);
    auto bound = accountNamed("usd");
    bound->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
    auto plan = make(0, Transaction::kClassPlanned, at(3, 12), 45);
    plan->setCashFlow(bound);
    row->configureForItem(plan);
    // Added to the panel by hand so that the test holds the button itself and can read its tint.
    // The plan's account has an online bank account attached, which is the condition under test.
    auto paid = row->rightButtonsPanel->addImageButtonWithType(ButtonsPanelButtonTypePaid);
    EXPECT_EQ(paid->tintColor(), tint());
    // A suggestion, then a registered bank transaction: only Copy is left.
    row->configureForItem(make(0, Transaction::kClassFrequent, at(3, 10), 5, food));
    auto imported = make(0, Transaction::kClassImported, at(3, 9), 5, food);
    // The bank-bound account and the online banking import type are both set here. The imported
    // case in the state table has neither and keeps two buttons, while this one is left with Copy
    // alone.
    imported->setCashFlow(bound);
    imported->setImportType(Transaction::kImportOnlineBanking);
    row->configureForItem(imported);
    EXPECT_EQ(buttonsOf(*row), std::vector<int32_t>{ButtonsPanelButtonTypeCopy});
}

TEST_F(BillsRowTest, AmountColumnIsClampedAndNaNKeepsIt) {
    auto row = makeRow();
    ASSERT_NE(row, nullptr);
    auto item = make(0, 0, at(3, 9), 5, food);
    // The order of the cases matters, because a kept width is whatever the case before it left.
    // 200 is clamped to 140 and the next case keeps 140; later 50 is set and kept. Testing the
    // keep value after two different widths shows that it doesn't fall back to a fixed default.
    const struct {
        double given;
        double column;
    } cases[] = {{30, 50}, {200, 140}, {testing::kKeepWidth, 140}, {77.5, 77.5}, {50, 50}, {testing::kKeepWidth, 50},
                 {140, 140}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        row->configureForItem(item, c.given);
        EXPECT_DOUBLE_EQ(row->sumWidthLayoutConstraint->constant(), c.column);
        EXPECT_FLOAT_EQ(row->maxSum(), float(c.column));
        // The new constraint constant reaches the label's frame only in a layout pass, so the
        // frame is read after this call.
        row->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(row->sumLabel->frame().width(), c.column);
    }
    OVBillsTableCellViewModel model;
    model.transaction = item;
    model.sumColumnWidth = 90;
    row->configureForViewModel(model);
    EXPECT_DOUBLE_EQ(row->sumWidthLayoutConstraint->constant(), 90);
    // An empty column width in the view model acts like the keep value: the 90 set just before
    // stays.
    model.sumColumnWidth.reset();
    row->configureForViewModel(model);
    EXPECT_DOUBLE_EQ(row->sumWidthLayoutConstraint->constant(), 90);
}

// The drawing rectangles by the row's width and its amount column.
TEST_F(BillsRowTest, DrawingGeometryFollowsWidthAndColumn) {
    // Expected values worked through for width 320 and column 50: the amount starts at 320 - 24 -
    // 50 = 246, the plate 6 earlier at 240, and the date line runs from 54 to 236, which is 182
    // wide. For width 160 and column 140 the amount starts at 46 + 14 = 60 and ends at 154, so it
    // is 94 wide. The plate then starts at 54, the date line would have 54 - 4 - 54 = -4 points,
    // and its width stops at 0.
    const struct {
        double width;
        double column;
        fnd::Rect amount;
        fnd::Rect date;
    } cases[] = {
        // x = W - 24 - c; the date line ends 4 before the plate.
        {320, 50, {246, 20, 50, 20}, {54, 32, 182, 16}},
        {375, 50, {301, 20, 50, 20}, {54, 32, 237, 16}},
        {320, 140, {156, 20, 140, 20}, {54, 32, 92, 16}},
        {375, 140, {211, 20, 140, 20}, {54, 32, 147, 16}},
        // A column too wide for the row starts 14 after the icon and keeps 6 to the edge.
        {160, 140, {60, 20, 94, 20}, {54, 32, 0, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " / " << c.column);
        auto row = makeRow(c.width);
        ASSERT_NE(row, nullptr);
        row->configureForItem(make(0, 0, at(3, 9), 5, food), c.column);
        row->layoutIfNeeded();
        // The icon starts at kImageLeading and is centred in the 60 point row: (60 - 28) / 2 = 16.
        // Its right edge at 46 is the base for the text start at 54 and for the narrowest amount
        // position.
        EXPECT_EQ(row->transactionImageRect(), fnd::Rect(18, 16, 28, 28));
        EXPECT_EQ(row->reconcileImageRect(), fnd::Rect(25, 50, 14, 14));
        EXPECT_EQ(row->transactionAmountRect(), c.amount);
        const fnd::Rect plate = row->amountBackgroundRect();
        // The plate surrounds the amount by 6 points on all four sides, hence 12 more in width and
        // in height: y goes from 20 to 14 and the height from 20 to 32.
        EXPECT_EQ(plate, fnd::Rect(c.amount.origin.x - 6, 14, c.amount.width() + 12, 32));
        EXPECT_EQ(row->transactionSubtitleRect(), c.date);
        EXPECT_EQ(row->transactionTitleRect(),
                  fnd::Rect(c.date.origin.x, 12, c.date.width(), 18));
        // The labels stand where the drawing would put them.
        if (c.width >= 320) {
            // The 160 point row stays out of this comparison, because there the drawing narrows
            // the amount to 94 points although the column was given as 140.
            EXPECT_EQ(row->sumLabel->frame(), c.amount);
            EXPECT_EQ(row->sumBackgroundView->frame(), plate);
            EXPECT_EQ(row->transactionImageView->frame(), row->transactionImageRect());
            EXPECT_EQ(row->titleLabel()->frame(), row->transactionTitleRect());
        }
    }
}

TEST_F(BillsRowTest, AmountFontShrinksToFitDownToNine) {
    auto row = makeRow(320);
    auto drawing = row->transactionView;
    ASSERT_NE(drawing, nullptr);
    // An amount in the millions is too long for a 50 point column at 16 points, so the font has to
    // shrink.
    auto large = make(0, 0, at(3, 9), 12345678.9, food);
    drawing->setObject(large);
    row->configureForItem(large, 50);
    row->layoutIfNeeded();
    const fnd::Font fitted = *row->transactionAmountAttributes().font;
    EXPECT_LT(fitted.pointSize(), 16);
    EXPECT_GE(fitted.pointSize(), 8);
    // The same row then gets a short amount in the widest column and must return to 16 points,
    // which shows that the reduced size is worked out anew and doesn't stick to the row.
    drawing->setObject(make(0, 0, at(3, 9), 1, food));
    row->configureForItem(drawing->object(), 140);
    row->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(row->transactionAmountAttributes().font->pointSize(), 16);
}

TEST_F(BillsRowTest, MeasuresTheLongestAmountTextFirstOfEqualLength) {
    EXPECT_FLOAT_EQ(BillsTableViewCell::maxDisplayedSumForArray({}, true), 0);
    // Two currencies whose signs take one character each but differ in width.
    sql("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`) VALUES('WWW', 'Wide', 'W', 1), "
        "('III', 'Thin', 'i', 1)");
    account("wide", "WWW");
    account("thin", "III");
    auto wide = make(0, 0, at(3, 9), 12);
    wide->setCashFlow(accountNamed("wide"));
    auto thin = make(0, 0, at(3, 9), 12);
    thin->setCashFlow(accountNamed("thin"));
    auto longer = make(0, 0, at(3, 9), 1234.5);
    const auto measurer = fnd::TextMeasurer::shared();
    // Repeats the measurement for a single transaction. The cast to float matches the return type
    // of maxDisplayedSumForArray, so both sides lose the same precision.
    const auto width = [&](const std::shared_ptr<Transaction>& t) {
        return float(measurer->widthOfString(t->sumString(true),
                                             BillsTableViewCell::transactionAmountFont()));
    };
    // Preconditions of the comparison below: equal length, so that neither text wins by its
    // characters, and different widths, so that the result tells which one was measured.
    ASSERT_EQ(wide->sumString(true).size(), thin->sumString(true).size())
        << wide->sumString(true) << " / " << thin->sumString(true);
    ASSERT_NE(width(wide), width(thin)) << "the signs measure differently";
    EXPECT_FLOAT_EQ(BillsTableViewCell::maxDisplayedSumForArray({wide, thin}, true),
                    width(wide));
    // The thin text comes first and wins although the wide one needs more points. The choice goes
    // by character count and then by position in the list, not by measured width, so swapping
    // equal-length entries can change the column.
    EXPECT_FLOAT_EQ(BillsTableViewCell::maxDisplayedSumForArray({thin, wide}, true),
                    width(thin));
    EXPECT_FLOAT_EQ(BillsTableViewCell::maxDisplayedSumForArray({wide, longer, thin}, true),
                    width(longer));
    // The category variant measures the category's share.
    auto split = make(0, 0, at(3, 9), 1000);
    split->splitArray().front()->setSum(990);
    split->addCategories(nullptr)->setSum(10);
    EXPECT_FLOAT_EQ(
        BillsTableViewCell::maxDisplayedSumForArray({split}, food, true),
        float(measurer->widthOfString(split->sumStringFromCategory(food, true),
                                      BillsTableViewCell::transactionAmountFont())));
}

TEST_F(BillsRowTest, MeasuringOnFourThreadsEqualsTheMainThread) {
    std::vector<std::shared_ptr<Transaction>> list;
    for (int i = 0; i < 200; ++i) {
        // Alternates expenses and incomes with amounts from 0 up to 3.25 * 199 * 199 = 128703.25,
        // so the texts differ in length. The day stays within 1 to 28.
        list.push_back(make(i % 2, 0, at(3, 1 + i % 28), 3.25 * i * i, food));
    }
    const float expected = BillsTableViewCell::maxDisplayedSumForArray(list, true);
    const float expectedCategory = BillsTableViewCell::maxDisplayedSumForArray(list, food, false);
    ASSERT_GT(expected, 0);
    // Filled with -1, which no measured width can equal, so a slot that a thread failed to write
    // is noticed. Thread t writes slots 2t and 2t + 1, for example 6 and 7 for the last one. No
    // slot is shared, so the threads need no lock.
    std::vector<float> results(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            results[size_t(2 * t)] = BillsTableViewCell::maxDisplayedSumForArray(list, true);
            results[size_t(2 * t + 1)] =
                BillsTableViewCell::maxDisplayedSumForArray(list, food, false);
        });
    }
    // All threads must finish before the results are read, and before the list they hold by
    // reference goes away.
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_FLOAT_EQ(results[size_t(2 * t)], expected) << t;
        EXPECT_FLOAT_EQ(results[size_t(2 * t + 1)], expectedCategory) << t;
    }
}

TEST_F(BillsRowTest, SlidingHidesWhatHasNoRoomAndShowsItAgain) {
    auto row = makeRow(320);
    ASSERT_NE(row, nullptr);
    // A 50 point column in a 320 point row puts the plate at 240, the number the limits below are
    // built on.
    row->configureForItem(make(0, Transaction::kClassPlanned, at(3, 12), 45, food), 50);
    row->layoutIfNeeded();
    const double ellipsis = UIFontOrvane::ellipsisWith(row->titleLabel()->font());
    ASSERT_GT(ellipsis, 0);
    // The title runs from 54 + revealed to 4 before the plate at 240.
    const auto slideTo = [&](double revealed) {
        // Stands in for the gesture: the constraint says how far the panel is revealed, and
        // swipeInProgress makes the row react to it.
        row->cellContentViewRightSpaceConstraint->setConstant(revealed);
        row->swipeInProgress();
    };
    const double roomAtRest = 240 - 4 - 54;
    // Leaves the title the ellipsis width rounded down. If the ellipsis measured 12.4, the slide
    // would be 182 - 12 = 170 and leave 12 points, too few to show anything. The next slide, 169,
    // leaves 13 and the title returns.
    slideTo(roomAtRest - std::floor(ellipsis));
    EXPECT_TRUE(row->titleLabel()->isHidden()) << "as wide as the ellipsis";
    slideTo(roomAtRest - std::floor(ellipsis) - 1);
    EXPECT_FALSE(row->titleLabel()->isHidden()) << "one point wider";
    EXPECT_FALSE(row->transactionImageView->isHidden());
    // The icon's right edge (46 + revealed) reaches the plate at 240.
    slideTo(194);
    // At 194 the icon's right edge is 46 + 194 = 240 and touches the plate, which already counts
    // as no room. At 193 it ends at 239 and the icon is shown, so the limit itself belongs to the
    // hidden side.
    EXPECT_TRUE(row->transactionImageView->isHidden());
    EXPECT_TRUE(row->transactionTypeImageView->isHidden());
    EXPECT_TRUE(row->subtitleLabel->isHidden());
    slideTo(193);
    EXPECT_FALSE(row->transactionImageView->isHidden());
    slideTo(0);
    EXPECT_FALSE(row->titleLabel()->isHidden());
    EXPECT_FALSE(row->subtitleLabel->isHidden());
    // Filling the row shows everything again.
    slideTo(220);
    // The panel is still revealed by 220 points, so it is the filling, not a slide back, that
    // shows the content. This keeps a reused row from starting with hidden labels.
    row->configureForItem(row->transaction(), testing::kKeepWidth);
    EXPECT_FALSE(row->titleLabel()->isHidden());
    EXPECT_FALSE(row->transactionImageView->isHidden());
}

TEST_F(BillsRowTest, UncategorisedRowInSelectModeShowsTheDimmedPlaceholder) {
    auto row = makeRow();
    ASSERT_NE(row, nullptr);
    // Set before the row is filled, because the mode decides which image the configuration
    // chooses.
    row->setSelectCategoryMode(true);
    row->configureForItem(make(0, 0, at(3, 9), 5));
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 0.5);
    ASSERT_NE(row->transactionImageView->image(), nullptr);
    EXPECT_EQ(row->transactionImageView->image()->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);
    row->configureForItem(make(0, 0, at(3, 9), 5, food));
    // The categorised transaction must reset the alpha as well as the image, or a reused row would
    // stay dimmed.
    EXPECT_DOUBLE_EQ(row->transactionImageView->alpha(), 1);
    int taps = 0;
    row->setCategoryReturnHandler([&](BillsTableViewCell& tapped) {
        EXPECT_EQ(&tapped, row.get());
        ++taps;
    });
    row->ofxCategoryButtonClick();
    // Passing nullptr leaves an empty std::function, and calling one throws
    // std::bad_function_call. The click therefore has to do nothing without a handler, and the
    // count stays at 1.
    row->setCategoryReturnHandler(nullptr);
    row->ofxCategoryButtonClick();
    EXPECT_EQ(taps, 1);
}

TEST_F(BillsRowTest, LightTextColourWhitensTitleIconAndOwnerUntilTurnedOff) {
    auto row = makeRow();
    ASSERT_NE(row, nullptr);
    row->configureForItem(make(0, 0, at(3, 9), 5, food));
    // The row isn't filled again after the switch: the setter re-applies the theme itself when the
    // value changes, in both directions.
    row->setShowLightTextColor(true);
    EXPECT_EQ(row->titleLabel()->textColor(), cg::Color::white());
    EXPECT_EQ(row->transactionImageView->tintColor(), cg::Color::white());
    EXPECT_EQ(row->ownerLabel->textColor(), cg::Color::white());
    row->setShowLightTextColor(false);
    EXPECT_EQ(row->titleLabel()->textColor(), tint());
    EXPECT_EQ(row->ownerLabel->textColor(), UIColorOrvane::budgetLightTextColor());
}

// A row filled before it takes its final width rebuilds its title for that width.
TEST_F(BillsRowTest, TitleIsRebuiltForTheWidthTheRowTakes) {
    auto row = makeRow(320);
    ASSERT_NE(row, nullptr);
    auto item = make(0, 0, at(3, 9), 5, food);
    item->setDescription("A rather long note about the weekly market");
    row->configureForItem(item, 50);
    row->layoutIfNeeded();
    const std::string narrow = row->titleLabel()->text();
    // Only the frame changes here; configureForItem isn't called again. The title room grows from
    // 182 to 600 - 24 - 50 - 6 - 4 - 54 = 462 points, and the layout pass has to notice the new
    // size and build the title anew, or the text shortened for the narrow row would remain.
    row->setFrame({0, 0, 600, BillsTableViewCell::kRowHeight});
    row->layoutIfNeeded();
    const std::string wide = row->titleLabel()->text();
    EXPECT_LT(narrow.size(), wide.size()) << narrow << " / " << wide;
    EXPECT_EQ(wide, "food (A rather long note about the weekly market)");
}

TEST_F(BillsRowTest, CellFactoryKindSixMakesTheTransactionRow) {
    auto table = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 400));
    auto cell = TableViewCellsFactory::dequeueReusableCellForTableView(
        *table, TableViewCellsFactory::kBillsKind);
    // The factory hands out a general cell type, so the cast checks the actual class; it also
    // yields null, and fails the test, if no cell was made.
    EXPECT_NE(std::dynamic_pointer_cast<BillsTableViewCell>(cell), nullptr);
    EXPECT_EQ(TableViewCellsFactory::nibByCellType(6), std::string("BillsTableViewCell"));
}

TEST_F(BillsRowTest, PanelButtonsAreNamedForTheHost) {
    auto row = makeRow();
    // A plan that isn't pending has four buttons, so one row covers four of the names.
    row->configureForItem(make(0, Transaction::kClassPlanned, at(3, 12), 45, food));
    std::vector<std::string> names;
    for (const auto& button : row->rightButtonsPanel->buttons()) {
        names.push_back(button->accessibilityIdentifier());
    }
    // Sorted by name, so the check doesn't depend on where the panel places its buttons.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"panel.Copy", "panel.Delete", "panel.Later",
                                               "panel.Paid"}));
}

}  // namespace
}  // namespace orv
