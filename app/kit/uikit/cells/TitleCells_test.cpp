/*
 * Checks the rows that combine a title with a detail, picture, badge or accessory. Each test loads
 * a real cell from its layout, changes it and reads back constraint constants, frames and colours.
 * Where a change takes effect during layout, the test asks for a layout and runs it before it
 * looks. The expected widths rest on a fixed text measurer that gives half the font size for a
 * character, so they can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/cells/ImageAccessoryCell.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVServiceTypeCellViewModelProtocol.h"
#include "app/kit/uikit/cells/OVTitleTextCellViewModel.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/cells/testing/CellTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"

namespace orv {
namespace {

// An unusual tint, so a label that shows it must have taken it from the theme.
const cg::Color kTitleCellTint(0.1, 0.25, 0.5, 1);

// The least a service row needs: a title, and whether the service is the current one, which the
// cell shows as a check mark.
class ServiceRow : public OVServiceTypeCellViewModelProtocol {
public:
    ServiceRow(std::string title, bool current) : title_(std::move(title)), current_(current) {}
    std::string title() const override { return title_; }
    bool isCurrent() const override { return current_; }

private:
    std::string title_;
    bool current_;
};

class TitleCellsTest : public testing::UIKitTest {
protected:
    // Set in the constructor, so the tint is in the theme before a test loads its first cell.
    TitleCellsTest() { theme().current().namedColors["tintColor"] = kTitleCellTint; }

    // Finds the cell through its kClassName and lays it out once, so that frames are settled when
    // the test starts. The width is fixed at 320, from which the tests count their right edges;
    // only the height can be chosen.
    template <typename Cell>
    std::shared_ptr<Cell> layoutCell(double height = 50) {
        auto cell = ui::Layouts::firstOfClass<Cell>(Cell::kClassName);
        cell->setFrame({0, 0, 320, height});
        cell->layoutIfNeeded();
        return cell;
    }
    // Call this before loading the cell under test; the test that uses it builds a new cell
    // afterwards instead of expecting an existing one to turn round.
    void useRightToLeft() {
        auto environment = ui::Environment::phone();
        environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        setEnvironment(environment);
    }
};

// The detail is as wide as its text, rounded, plus one; an empty detail
// takes no room, so the title reaches the right side.
TEST_F(TitleCellsTest, TitleTextDetailIsAsWideAsItsText) {
    auto cell = layoutCell<TitleTextCell>();
    cell->titleLabel()->setText("Currency");
    // 8 characters of a 10.4-point font measure 41.6 with the fixed measurer.
    cell->detailLabel()->setFont(fnd::Font::systemFontOfSize(10.4));
    cell->setDetailText("EUR 1.00");
    // 41.6 rounds to 42, and the extra point makes 43.
    EXPECT_DOUBLE_EQ(cell->detailWidthConstraint()->constant(), 43);
    EXPECT_DOUBLE_EQ(cell->detailImageRightConstraint()->constant(), 5);
    EXPECT_DOUBLE_EQ(cell->detailLabel()->frame().size.width, 43);
    EXPECT_DOUBLE_EQ(testing::rightEdge(cell->detailLabel()->frame()), 320 - 18);

    cell->setDetailText("");
    // The extra point goes too when the text is empty: the width is 0, not 1.
    EXPECT_DOUBLE_EQ(cell->detailWidthConstraint()->constant(), 0);
    EXPECT_DOUBLE_EQ(cell->detailImageRightConstraint()->constant(), 3);
    // Title, space, the 16-point picture slot and 3 points end 18 from the edge.
    EXPECT_DOUBLE_EQ(testing::rightEdge(cell->titleLabel()->frame()), 320 - 18 - 3 - 16 - 5);
}

// One cell goes through all the states in turn and keeps what earlier steps gave it, so the order
// of the steps matters for the numbers.
TEST_F(TitleCellsTest, TitleTextMakesRoomForBadgeAccessoryClearButtonAndPicture) {
    auto cell = layoutCell<TitleTextCell>();
    cell->titleLabel()->setText("Savings");
    cell->setDetailText("12");
    EXPECT_DOUBLE_EQ(cell->textAndTitleHorizontalSpaceConstraint()->constant(), 5);
    EXPECT_DOUBLE_EQ(cell->detailRightContraint()->constant(), 18);
    EXPECT_DOUBLE_EQ(cell->titleLeftContraint()->constant(), 18);

    cell->showBadge(true, "9");
    cell->layoutIfNeeded();
    // "9" in the 13-point badge font is 6.5 wide: the badge takes 10 + 8.
    EXPECT_DOUBLE_EQ(cell->badgeView()->width(), 18);
    // The gap grows from 5 to 36, which holds the 18-point badge and leaves 18 points beside it.
    EXPECT_DOUBLE_EQ(cell->textAndTitleHorizontalSpaceConstraint()->constant(), 36);

    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // The detail's right margin was 18 without an accessory; with the arrow it has to change to
    // the cell's own gap constant.
    EXPECT_DOUBLE_EQ(cell->detailRightContraint()->constant(), TitleTextCell::kDetailAccessoryGap);
    // No setNeedsLayout here: the setter itself has to change the margin or ask for the layout
    // that does.
    cell->setShowClearButton(true);
    cell->layoutIfNeeded();
    // The arrow is still set at this point, so the clear button's 44 + 5 = 49 has to win over the
    // accessory gap.
    EXPECT_DOUBLE_EQ(cell->detailRightContraint()->constant(), 44 + 5);

    cell->customImageView()->setImage(testing::blankPicture(20, 20));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->titleLeftContraint()->constant(), 34);
    // The picture goes but the indent is asked for, so the title stays at 34 and lines up with
    // rows that have a picture. With neither, it stood at 18 above.
    cell->customImageView()->setImage(nullptr);
    cell->setShowImageIndent(true);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->titleLeftContraint()->constant(), 34);
}

// The value never touches what follows it: an accessory view (the themed
// arrow, a check mark) sits right where the content view ends, so the
// value stops 8 points before the view's left side; a drawn accessory has
// its margin outside the content view. Measured on the frames, in the
// cell's coordinates.
TEST_F(TitleCellsTest, TitleTextValueKeepsAGapBeforeTheAccessory) {
    struct Case {
        const char* name;
        // Gives the cell its accessory before the detail text is set and the layout runs, so the
        // value is measured with the accessory in place.
        std::function<void(TitleTextCell&)> accessorize;
        double minimumGap;
    };
    const std::vector<Case> cases = {
        {"themed arrow",
         [](TitleTextCell& c) { c.setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator); },
         8},
        {"check mark",
         [](TitleTextCell& c) {
             c.setAccessoryView(ui::create<ui::ImageView>(testing::blankPicture(14, 11)));
         },
         8},
        {"drawn arrow",
         [](TitleTextCell& c) {
             // The qualified call goes straight to the platform cell's setter, past any override,
             // so the arrow is drawn by the platform and accessoryView can stay empty.
             c.ui::TableViewCell::setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
         },
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = layoutCell<TitleTextCell>();
        cell->titleLabel()->setText("Mode");
        c.accessorize(*cell);
        cell->setDetailText("1 day before");
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        auto detail = cell->detailLabel();
        // A label's frame is relative to its own superview, so its bounds are converted to the
        // cell, where the accessory's position is measured too.
        const double valueEnd =
            testing::rightEdge(detail->convertRectToView(detail->bounds(), cell.get()));
        // Where the accessory starts: its view, else the drawn arrow 16 + 7 from the edge.
        const double accessoryStart = cell->accessoryView()
                                          ? cell->accessoryView()->frame().origin.x
                                          : 320 - 16 - 7;
        // The value must neither touch the accessory nor stop far short of it. The drawn arrow
        // starts at 320 - 16 - 7 = 297, so there the value has to end between 281 and 289.
        EXPECT_GE(accessoryStart - valueEnd, c.minimumGap);
        EXPECT_LE(accessoryStart - valueEnd, 16);
        // A label squeezed to nothing could meet both bounds, so it must also have some width.
        EXPECT_GT(detail->frame().size.width, 0);
    }
}

// The same cell takes three kinds of model one after the other, as a reused row would, so each
// step also has to replace what the step before left behind.
TEST_F(TitleCellsTest, TitleTextTakesItsViewModels) {
    auto cell = layoutCell<TitleTextCell>();
    cell->configureForViewModel(*OVTitleTextCellViewModel::newWithText("Rate", "1.2"));
    EXPECT_EQ(cell->titleLabel()->text(), "Rate");
    EXPECT_EQ(cell->detailLabel()->text(), "1.2");

    OVCellViewModel model;
    model.setTitle("Language");
    model.setSubtitle("English");
    // The model carries the accessory as a plain number; 1 has to come out as the cell's
    // disclosure indicator view.
    model.setAccessoryType(1);
    model.setNeedShowTopSeparator(true);
    model.setNeedShowBottomSeparator(true);
    cell->configureForCellViewModel(model);
    EXPECT_EQ(cell->detailLabel()->text(), "English");
    EXPECT_EQ(cell->accessoryView(), cell->accessoryDisclosureIndicatorView());
    EXPECT_TRUE(cell->useCustomSelection());
    EXPECT_NE(UITableViewCellExtensions::topSeparator(*cell), nullptr);
    // Only the top separator follows the model in this row.
    EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell), nullptr);

    cell->configureForServiceTypeCellViewModel(ServiceRow("iCloud", true));
    EXPECT_EQ(cell->titleLabel()->text(), "iCloud");
    // accessoryView is typed as a general view, so the cast both proves that it is an image view
    // and gives access to its picture.
    auto check = std::dynamic_pointer_cast<ui::ImageView>(cell->accessoryView());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->image(), cg::Image::imageNamed("checkMark-left"));
    // The check mark has to go when the cell is configured again, or a service that is not current
    // would look chosen.
    cell->configureForServiceTypeCellViewModel(ServiceRow("Cloud", false));
    EXPECT_EQ(cell->accessoryView(), nullptr);
}

TEST_F(TitleCellsTest, TitleTextSwitchesOffAndShowsProgress) {
    auto cell = layoutCell<TitleTextCell>();
    // Switching off blocks touches and halves the alpha of the tint on both labels; switching on
    // has to bring back the full tint.
    cell->active(false);
    EXPECT_FALSE(cell->isUserInteractionEnabled());
    EXPECT_EQ(cell->titleLabel()->textColor(), kTitleCellTint.colorWithAlphaComponent(0.5));
    EXPECT_EQ(cell->detailLabel()->textColor(), cell->titleLabel()->textColor());
    cell->active(true);
    EXPECT_TRUE(cell->isUserInteractionEnabled());
    EXPECT_EQ(cell->titleLabel()->textColor(), kTitleCellTint);

    // Shown twice on purpose: a single hide must still stop the indicator, so the calls may not be
    // counted.
    cell->setShowProgress(true);
    cell->setShowProgress(true);
    EXPECT_TRUE(cell->indicator()->isAnimating());
    cell->setShowProgress(false);
    EXPECT_FALSE(cell->indicator()->isAnimating());

    const cg::Color own(0.9, 0.5, 0.1, 1);
    // A detail colour set by hand has to outlive applyTheme, which otherwise takes the colours
    // from the theme.
    cell->setDetailTextColor(own);
    cell->applyTheme();
    EXPECT_EQ(cell->detailLabel()->textColor(), own);
}

// Each optional part switches a pair of constraints: the shown one holds
// while the part shows, the other while it is hidden.
TEST_F(TitleCellsTest, ImageTitleDetailClosesTheGapOfAHiddenPart) {
    auto cell = layoutCell<ImageTitleDetailCell>(60);
    cell->titleLabel()->setText("Bank");
    cell->detailLabel.lock()->setText("Connected");
    cell->layoutIfNeeded();
    // The 16-point margin, the 24-point picture and the 12-point gap put the title at 52. The
    // value is kept for the end of the test, where showing the picture again must restore it.
    const double withPicture = cell->titleLabel()->frame().origin.x;
    EXPECT_DOUBLE_EQ(withPicture, 16 + 24 + 12);

    struct Case {
        const char* part;
        std::function<void(bool)> hide;
        // The two constraints of a pair exclude each other: at rest one is active and the other is
        // not. With both active they would compete for the same edge, and with neither the edge
        // would be loose.
        ui::LayoutConstraintPtr shown, hidden;
    };
    const std::vector<Case> cases = {
        {"left", [&](bool h) { cell->hideLeftImage(h); },
         cell->leftImageViewTrailingLayoutConstraint, cell->viewLeadingLayoutConstraint},
        {"right", [&](bool h) { cell->hideRightImage(h); },
         cell->rightImageViewLeadingLayoutConstraint, cell->viewTrailingLayoutConstraint},
        {"detail", [&](bool h) { cell->hideDetailLabel(h); },
         cell->detailLabelBottomLayoutConstraint, cell->titleLabelBottomLayoutConstraint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_TRUE(c.shown->isActive());
        EXPECT_FALSE(c.hidden->isActive());
        // Each part is hidden and then shown again, so the next case starts with all parts
        // visible, as its first two expectations need.
        c.hide(true);
        cell->layoutIfNeeded();
        EXPECT_FALSE(c.shown->isActive());
        EXPECT_TRUE(c.hidden->isActive());
        c.hide(false);
        cell->layoutIfNeeded();
        EXPECT_TRUE(c.shown->isActive());
        EXPECT_FALSE(c.hidden->isActive());
    }
    // Without the picture the title starts at the 16-point margin instead of 52, because the
    // cell's leading constraint takes over from the one tied to the picture.
    cell->hideLeftImage(true);
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->titleLabel()->frame().origin.x, 16);
    EXPECT_DOUBLE_EQ(cell->viewLeadingLayoutConstraint->constant(), 16);
    cell->hideLeftImage(false);
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->titleLabel()->frame().origin.x, withPicture);
}

TEST_F(TitleCellsTest, ImageTitleDetailRightPictureKeepsItsAspectAndEdgeFollowsAccessory) {
    auto cell = layoutCell<ImageTitleDetailCell>(60);
    cell->setRightImage(testing::blankPicture(40, 20));
    // A picture of 40 by 20 is twice as wide as it is high, so a width of 32 goes with a height of
    // 16.
    EXPECT_DOUBLE_EQ(cell->rightImageViewWidthConstraint->constant(), 32);
    EXPECT_NE(cell->rightImageView.lock()->image(), nullptr);
    cell->setRightImage(nullptr);
    EXPECT_EQ(cell->rightImageView.lock()->image(), nullptr);

    // With the arrow, the right picture (and without it the text) stops 8
    // points before the arrow's view, where the content view ends.
    cell->setRightImage(testing::blankPicture(40, 20));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->rightImageViewTrailingConstraint->constant(), 8);
    EXPECT_DOUBLE_EQ(cell->viewTrailingLayoutConstraint->constant(), 8);
    auto picture = cell->rightImageView.lock();
    ASSERT_TRUE(cell->accessoryView());
    EXPECT_DOUBLE_EQ(cell->accessoryView()->frame().origin.x -
                         testing::rightEdge(picture->convertRectToView(picture->bounds(), cell.get())),
                     8);
    cell->setRightImage(nullptr);
    // No layout runs before the next check, so the margin has to return from 8 to 16 within the
    // setters themselves.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    EXPECT_DOUBLE_EQ(cell->rightImageViewTrailingConstraint->constant(), 16);

    // The normal detail colour needs a value in the theme, because the last check expects the
    // label to return to it.
    theme().current().colors["budgetLightTextColor"] = cg::Color(0.6, 0.6, 0.6, 1);
    cell->setWarningMode(true);
    EXPECT_EQ(cell->detailLabel.lock()->textColor(), UIColorOrvane::warningTextColor());
    // A theme pass while the warning is on must not put the normal colour back.
    cell->applyTheme();
    EXPECT_EQ(cell->detailLabel.lock()->textColor(), UIColorOrvane::warningTextColor());
    cell->setWarningMode(false);
    EXPECT_EQ(cell->detailLabel.lock()->textColor(), UIColorOrvane::budgetLightTextColor());
}

TEST_F(TitleCellsTest, SubtitleRowEndsUnderItsTitleWithoutDetail) {
    auto cell = layoutCell<SubtitleDetailsCell>();
    OVCellViewModel model;
    model.setTitle("Backup");
    cell->configureForCellViewModel(model);
    cell->layoutIfNeeded();
    // Without a subtitle the title itself holds the bottom of the row, 6 points above the end: 50
    // - 6 = 44.
    EXPECT_TRUE(cell->titleLabelBottomConstraint->isActive());
    EXPECT_FALSE(cell->detailLabelBottomLayoutConstraint->isActive());
    EXPECT_DOUBLE_EQ(cell->titleLabel()->frame().origin.y + cell->titleLabel()->frame().size.height,
                     50 - 6);

    // The same cell now gets a subtitle, so the pair of bottom constraints has to swap on a row
    // already configured without one.
    model.setSubtitle("Yesterday");
    cell->configureForCellViewModel(model);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->titleLabelBottomConstraint->isActive());
    EXPECT_TRUE(cell->detailLabelBottomLayoutConstraint->isActive());
}

TEST_F(TitleCellsTest, SubtitleRowKeepsItsBadgeInTheContentContainer) {
    auto cell = layoutCell<SubtitleDetailsCell>();
    cell->titleLabel()->setText("Bills");
    cell->showBadge(true, "2");
    cell->layoutIfNeeded();
    const auto& badge = cell->badgeView();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->superview(), cell->cellContentView);
    ASSERT_NE(cell->badgeLeftConstraint, nullptr);
    // Constant and frame agree when the constraint measures from the container's left side and the
    // layout has applied it.
    EXPECT_DOUBLE_EQ(cell->badgeLeftConstraint->constant(), badge->frame().origin.x);
    // Laying out again ties nothing twice.
    const size_t constraints = cell->cellContentView->constraints().size();
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // A new badge text has to reuse the existing constraints as well; a growing count would mean
    // that they pile up as the row is used.
    cell->showBadge(true, "3");
    EXPECT_EQ(cell->cellContentView->constraints().size(), constraints);
}

// Only a row with buttons to hide paints its content with the theme's
// surface; without them it stays clear, like the plain rows beside it, and
// takes the surface once the screen gives it buttons.
TEST_F(TitleCellsTest, SubtitleRowPaintsTheSurfaceOnlyOverSwipeButtons) {
    const cg::Color surface(0.15, 0.16, 0.2, 1);
    theme().current().colors["popoverColor"] = surface;
    auto cell = layoutCell<SubtitleDetailsCell>();
    // The theme already has a surface colour here, so staying clear is the cell's choice and not a
    // missing colour.
    cell->applyTheme();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->cellContentView->backgroundColor(), cg::Color::clear());

    // The buttons come after applyTheme, as when a screen adds them later, so the layout pass
    // alone has to pick up the surface.
    cell->rightButtonsPanel->addImageButtonWithType(ButtonsPanelButtonTypeDelete);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->cellContentView->backgroundColor(), surface);
    // The theme pass has to look at the buttons too, or it would clear the surface that the layout
    // just set.
    cell->applyTheme();
    EXPECT_EQ(cell->cellContentView->backgroundColor(), surface);

    // Here the reverse runs without a layout: applyTheme alone has to notice that the buttons are
    // gone.
    cell->rightButtonsPanel->removeAllButtons();
    cell->applyTheme();
    EXPECT_EQ(cell->cellContentView->backgroundColor(), cg::Color::clear());
}

TEST_F(TitleCellsTest, ImageAccessoryAlignsLeftInRightToLeft) {
    // The left-to-right check comes first to show that Left is not simply the mode the layout file
    // gives the view.
    EXPECT_NE(layoutCell<ImageAccessoryCell>()->imageAccessoryView.lock()->contentMode(),
              ui::ContentMode::Left);
    useRightToLeft();
    EXPECT_EQ(layoutCell<ImageAccessoryCell>()->imageAccessoryView.lock()->contentMode(),
              ui::ContentMode::Left);
}

}  // namespace
}  // namespace orv
