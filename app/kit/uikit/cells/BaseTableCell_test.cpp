/*
 * Checks what BaseTableCell shows and where it puts it: accessories, clear button, picture, badge,
 * separators, pressed state, title colour and the drawn disclosure arrow. Some tests make a bare
 * cell with ui::create, while those that need the title label outlet load one through
 * layoutCell(). Frames that depend on layout are read only after layoutIfNeeded(), so a test sets
 * its inputs first. Theme and layout direction belong to the fixture and are changed before the
 * cell that has to pick them up is made.
 */
#include "app/kit/uikit/cells/BaseTableCell.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/cells/testing/CellTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// Three different channel values, so a match cannot come from a plain grey or from swapped
// channels.
const cg::Color kCellTestTint(0.1, 0.3, 0.7, 1);

class BaseTableCellTest : public testing::UIKitTest {
protected:
    BaseTableCellTest() { theme().current().namedColors["tintColor"] = kCellTestTint; }

    // Call this before making the cell, as the tests here do, so that the cell is built and laid
    // out in the mirrored direction.
    void useRightToLeft() {
        auto environment = ui::Environment::phone();
        environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        setEnvironment(environment);
    }

    // A cell from its layout, 320 × 50, laid out.
    std::shared_ptr<BaseTableCell> layoutCell() {
        // The 320 by 50 frame is the base of the numbers expected below, for instance a bottom
        // separator at y 49.
        auto cell = ui::Layouts::firstOfClass<BaseTableCell>(BaseTableCell::kClassName);
        cell->setFrame({0, 0, 320, 50});
        cell->layoutIfNeeded();
        return cell;
    }
};

TEST_F(BaseTableCellTest, AccessoryPrecedenceArrowOverHelpOverInfo) {
    struct Case {
        const char* name;
        bool help, info;
        ui::TableViewCellAccessoryType kind;
        const char* shown;  // "arrow", "help", "info" or "none"
    };
    // The rows form a ranking: the disclosure arrow beats both buttons, help beats info, and a
    // kind such as Checkmark gives way to a button. In the last row no custom view is expected, so
    // accessoryView() is null while the kind is still Checkmark.
    const std::vector<Case> cases = {
        {"arrow wins over info", false, true, ui::TableViewCellAccessoryType::DisclosureIndicator,
         "arrow"},
        {"arrow wins over help", true, true, ui::TableViewCellAccessoryType::DisclosureIndicator,
         "arrow"},
        {"help wins over info", true, true, ui::TableViewCellAccessoryType::None, "help"},
        {"info alone", false, true, ui::TableViewCellAccessoryType::Checkmark, "info"},
        {"platform kind", false, false, ui::TableViewCellAccessoryType::Checkmark, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = ui::create<BaseTableCell>();
        cell->setShowHelpAccessory(c.help);
        if (c.info) {
            cell->setShowInfoAccessory(true);
        }
        // The kind comes after the flags, so the cell has to choose its accessory again when the
        // type changes, not only when a button is switched on.
        cell->setAccessoryType(c.kind);
        auto shown = cell->accessoryView();
        // Null is tested first, since an accessor that itself gave null would otherwise match. An
        // unexpected view ends as "other", which no row expects.
        std::string name = !shown                                              ? "none"
                           : shown == cell->accessoryDisclosureIndicatorView() ? "arrow"
                           : shown == cell->accessoryHelpButton()              ? "help"
                           : shown == cell->accessoryInfoButton()              ? "info"
                                                                               : "other";
        EXPECT_EQ(name, c.shown);
        EXPECT_EQ(cell->accessoryType(), c.kind);
    }
}

TEST_F(BaseTableCellTest, HelpAndInfoButtonsHaveTheirSizesAndCallOnlySetHandlers) {
    auto cell = ui::create<BaseTableCell>();
    EXPECT_EQ(cell->accessoryHelpButton()->frame(), fnd::Rect(0, 0, 20, 40));
    EXPECT_EQ(cell->accessoryInfoButton()->frame(), fnd::Rect(0, 0, 40, 40));
    // Read as top, left, bottom, right, the insets leave 40 - 15 - 3 = 22 by 40 - 9 - 9 = 22
    // points for the image, shifted to the right of the button.
    EXPECT_EQ(cell->accessoryInfoButton()->imageEdgeInsets(), cg::EdgeInsets(9, 15, 9, 3));

    // Without handlers a tap does nothing.
    cell->accessoryHelpButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    cell->accessoryInfoButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);

    int help = 0;
    int info = 0;
    cell->setHelpClick([&] { ++help; });
    cell->setInfoClick([&] { ++info; });
    cell->accessoryHelpButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(help, 1);
    EXPECT_EQ(info, 0);
    cell->accessoryInfoButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(info, 1);

    // The buttons hold the cell weakly: dropping the cell frees it.
    std::weak_ptr<BaseTableCell> weak = cell;
    // Keeps the button alive beyond its cell, so the last tap runs an action whose cell is gone.
    // An action holding the cell strongly would keep it alive through this pointer and fail the
    // check below.
    auto button = cell->accessoryHelpButton();
    cell.reset();
    EXPECT_TRUE(weak.expired());
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
}

TEST_F(BaseTableCellTest, ClearButtonNarrowsTheTextLabelOnlyWhileVisible) {
    auto cell = ui::create<BaseTableCell>();
    cell->setFrame({0, 0, 320, 50});
    // Eighty wide letters cannot fit in 320 points, so the label's right edge shows where the cell
    // cuts it.
    cell->textLabel()->setText(std::string(80, 'W'));
    cell->clearButton();  // made, still hidden
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    const double fullRight = testing::rightEdge(cell->textLabel()->frame());
    // The hidden button already has its place: 44 points wide with 4 to spare at the right, and y
    // is (50 - 44) / 2 = 3.
    EXPECT_EQ(cell->clearButton()->frame(), fnd::Rect(320 - 48, 3, 44, 44));
    // The text runs past x 272, so a hidden button must not reserve any room.
    EXPECT_GT(fullRight, 320 - 48);

    cell->setShowClearButton(true);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->clearButton()->isHidden());
    EXPECT_DOUBLE_EQ(testing::rightEdge(cell->textLabel()->frame()), 320 - 48);

    cell->setShowClearButton(false);
    cell->layoutIfNeeded();
    // Compared with the first measurement, so hiding the button has to give back the whole width
    // and not just part of it.
    EXPECT_DOUBLE_EQ(testing::rightEdge(cell->textLabel()->frame()), fullRight);
}

TEST_F(BaseTableCellTest, ClearButtonSitsAtTheLeadingEdgeInRightToLeft) {
    useRightToLeft();
    auto cell = ui::create<BaseTableCell>();
    cell->setFrame({0, 0, 320, 50});
    cell->setShowClearButton(true);
    cell->layoutIfNeeded();
    // The mirror image of the left-to-right frame: 320 - 272 - 44 = 4.
    EXPECT_EQ(cell->clearButton()->frame(), fnd::Rect(4, 3, 44, 44));

    int taps = 0;
    // Sent before a handler is set and must do nothing, which is why the count ends at 1 after two
    // taps.
    cell->clearButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    cell->setClearButtonHandler([&] { ++taps; });
    cell->clearButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);
}

TEST_F(BaseTableCellTest, PicturesFitTheRowOrTakeTheFixedSize) {
    auto fitted = ui::create<BaseTableCell>();
    fitted->setFrame({0, 0, 320, 50});
    fitted->imageView()->setImage(testing::blankPicture(80, 80));
    fitted->textLabel()->setText("Cash");
    fitted->layoutIfNeeded();
    // The 80-point picture is halved to 40, which leaves 5 points above and below it in the
    // 50-point row.
    fnd::Rect square = fitted->imageView()->frame();
    EXPECT_DOUBLE_EQ(square.width(), 40);
    EXPECT_DOUBLE_EQ(square.height(), 40);
    EXPECT_DOUBLE_EQ(square.origin.y, 5);

    auto fixed = ui::create<BaseTableCell>();
    fixed->setFrame({0, 0, 320, 50});
    // The fixed size has to win over both the picture's own 80 points and the 40-point fit.
    fixed->setImageSize({24, 24});
    fixed->imageView()->setImage(testing::blankPicture(80, 80));
    fixed->layoutIfNeeded();
    fnd::Rect sized = fixed->imageView()->frame();
    EXPECT_DOUBLE_EQ(sized.width(), 24);
    EXPECT_DOUBLE_EQ(sized.height(), 24);
    EXPECT_DOUBLE_EQ(fixed->textLabel()->frame().origin.x, testing::rightEdge(sized) + 5);
    EXPECT_DOUBLE_EQ(testing::rightEdge(fixed->textLabel()->frame()),
                     fixed->contentView()->bounds().width());
}

TEST_F(BaseTableCellTest, BadgeFollowsTheTitleAndMirrorsInRightToLeft) {
    // Left to right has to run first, because the loop switches the environment to right to left
    // and does not switch it back.
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        if (rightToLeft) {
            useRightToLeft();
        }
        auto cell = layoutCell();
        cell->titleLabel()->setText("Savings");
        cell->showBadge(true, "3");
        cell->layoutIfNeeded();
        auto badge = cell->badgeView();
        ASSERT_NE(badge, nullptr);
        // The badge follows the visible text, so the smaller of the measured text and the label's
        // width counts. A 60-point title puts the badge at 60 + 15 + 25 = 100.
        double title =
            std::min(BaseTableCell::measuredTextWidth("Savings", cell->titleLabel()->font()),
                     cell->titleLabel()->frame().width());
        double content = cell->contentView()->bounds().width();
        // Mirrored, the same gaps are counted from the right, and the badge's width comes off too
        // because x is its left edge. With content 320, title 60 and badge 20, x is 320 - 60 - 40
        // - 20 = 200.
        double expectedX =
            rightToLeft ? content - title - 15 - 25 - badge->width() : title + 15 + 25;
        EXPECT_DOUBLE_EQ(badge->frame().origin.x, expectedX);
        // Centred in the row: (50 - 18) / 2 = 16.
        EXPECT_DOUBLE_EQ(badge->frame().origin.y, 16);
        EXPECT_DOUBLE_EQ(badge->frame().height(), 18);

        // A second call has to change the text of the existing badge, not add another view.
        cell->showBadge(true, "12");
        EXPECT_EQ(cell->badgeView(), badge);
        EXPECT_EQ(badge->text(), "12");
        // The local pointer keeps the removed badge alive, so the test can see that it also left
        // its superview.
        cell->showBadge(false, "");
        EXPECT_EQ(cell->badgeView(), nullptr);
        EXPECT_EQ(badge->superview(), nullptr);
    }
}

// A row that places its badge itself, as the account row does.
class OwnBadgeCell : public BaseTableCell {
public:
    using BaseTableCell::BaseTableCell;
    bool placesOwnBadge() const override { return true; }
};

TEST_F(BaseTableCellTest, CellsThatPlaceTheirOwnBadgeAreLeftAlone) {
    auto cell = ui::create<OwnBadgeCell>();
    cell->setFrame({0, 0, 320, 50});
    cell->showBadge(true, "7");
    // An origin the base class would not choose, so any placement during layout would show.
    cell->badgeView()->setFrame({200, 1, 0, 0});
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->badgeView()->frame().origin.x, 200);
    EXPECT_DOUBLE_EQ(cell->badgeView()->frame().origin.y, 1);
}

TEST_F(BaseTableCellTest, CustomHighlightShrinksInASpring) {
    auto cell = ui::create<BaseTableCell>();
    cell->setHighlighted(true, false);
    EXPECT_TRUE(cell->contentView()->transform().isIdentity()) << "only with custom selection";

    cell->setUseCustomSelection(true);
    // The log is shared, so it is emptied first; otherwise the count of one could include other
    // animations.
    ui::AnimationLog::shared().clear();
    // A spring is expected although the second argument is false; only the release below goes
    // without animation.
    cell->setHighlighted(true, false);
    EXPECT_EQ(cell->contentView()->transform(), cg::AffineTransform::makeScale(0.97, 0.97));
    ASSERT_EQ(ui::AnimationLog::shared().size(), 1u);
    const auto& spring = ui::AnimationLog::shared().last();
    EXPECT_EQ(spring.kind, "spring");
    EXPECT_DOUBLE_EQ(spring.duration, 0.2);
    EXPECT_DOUBLE_EQ(spring.dampingRatio, 1.0);
    EXPECT_DOUBLE_EQ(spring.initialVelocity, 0);

    ui::AnimationLog::shared().clear();
    cell->setHighlighted(false, false);
    EXPECT_TRUE(cell->contentView()->transform().isIdentity());
    EXPECT_TRUE(ui::AnimationLog::shared().empty()) << "an unanimated release is direct";
}

TEST_F(BaseTableCellTest, ConfiguresFromACellViewModel) {
    auto cell = layoutCell();
    OVCellViewModel model;
    model.setTitle("Currency");
    // Type 2 gives a check mark in an image view; further down, 1 gives the arrow and 0 gives
    // nothing.
    model.setAccessoryType(2);
    model.setNeedShowTopSeparator(true);
    cell->configureForCellViewModel(model);
    EXPECT_EQ(cell->titleLabel()->text(), "Currency");
    EXPECT_TRUE(cell->useCustomSelection());
    auto check = std::dynamic_pointer_cast<ui::ImageView>(cell->accessoryView());
    ASSERT_NE(check, nullptr);
    EXPECT_NE(check, cell->accessoryDisclosureIndicatorView());
    ASSERT_NE(UITableViewCellExtensions::topSeparator(*cell), nullptr);
    // Inset by 15 points on both sides: 15 + 290 + 15 = 320. The bottom separator further down
    // spans the full width instead.
    EXPECT_EQ(UITableViewCellExtensions::topSeparator(*cell)->frame(), fnd::Rect(15, 0, 290, 1));
    EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell), nullptr);

    model.setAccessoryType(1);
    model.setNeedShowTopSeparator(false);
    model.setNeedShowBottomSeparator(true);
    // Configures the same cell again, as happens to a reused row, so what the first model switched
    // on has to go when the second does not ask for it.
    cell->configureForCellViewModel(model);
    EXPECT_EQ(cell->accessoryView(), cell->accessoryDisclosureIndicatorView());
    EXPECT_EQ(UITableViewCellExtensions::topSeparator(*cell), nullptr);
    EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell)->frame(), fnd::Rect(0, 49, 320, 1));

    model.setAccessoryType(0);
    cell->configureForCellViewModel(model);
    EXPECT_EQ(cell->accessoryView(), nullptr);
    EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::None);
}

TEST_F(BaseTableCellTest, TitleTakesTheLabelColourOfItsClass) {
    auto cell = layoutCell();
    EXPECT_EQ(cell->titleLabel()->textColor(), kCellTestTint);
    EXPECT_EQ(UITableViewCellExtensions::textColor(*cell), kCellTestTint);

    const cg::Color red(1, 0, 0, 1);
    UITableViewCellExtensions::setTextColor(*cell, red);
    EXPECT_EQ(UITableViewCellExtensions::textColor(*cell), red);
    // A new cell of the same class reads the class's colour.
    auto another = layoutCell();
    EXPECT_EQ(another->titleLabel()->textColor(), red);
}

// A row that opens a screen shows its arrow in the theme's arrow grey, in the light and in the
// dark look alike: the arrow view alone is not enough, it has to draw.
TEST_F(BaseTableCellTest, TheDisclosureArrowDrawsInTheThemesGrey) {
    const std::pair<const char*, testing::LookTheme> looks[] = {
        {"light", testing::LookTheme::Light}, {"dark", testing::LookTheme::Dark}};
    for (const auto& [name, which] : looks) {
        SCOPED_TRACE(name);
        theme().setTheme(name, testing::lookTheme(which));
        // The switch comes before layoutCell(), so the cell is made under the look being tested.
        theme().switchToTheme(name);
        auto cell = layoutCell();
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        cell->layoutIfNeeded();
        const auto arrow = cell->accessoryView();
        ASSERT_TRUE(arrow);
        const fnd::Rect frame = arrow->frame();
        // An empty frame would leave the pixel loops nothing to scan.
        ASSERT_GT(frame.size.width, 0);
        const cg::Color grey = theme().colorForKey("tableViewCellDisclosureIndicatorColor");
        ASSERT_GT(grey.alpha(), 0) << "the look has an arrow colour";
        // On a clear ground: the arrow's fully covered pixels are its colour.
        const auto image = ui::Renderer::imageOfView(*cell, 2, false);
        ASSERT_TRUE(image);
        int drawn = 0;
        cg::Pixel fullest;
        // The picture is rendered at scale 2, so points are doubled into pixels: an arrow starting
        // at x 300 is scanned from column 600.
        for (int y = int(frame.origin.y * 2); y < int((frame.origin.y + frame.size.height) * 2);
             ++y) {
            for (int x = int(frame.origin.x * 2);
                 x < int((frame.origin.x + frame.size.width) * 2); ++x) {
                const cg::Pixel pixel = image->pixelAt(x, y);
                if (pixel.alpha > 0) {
                    ++drawn;
                }
                // Pixels at the arrow's edge are only partly covered, so the colour is taken from
                // the most opaque pixel.
                if (pixel.alpha > fullest.alpha) {
                    fullest = pixel;
                }
            }
        }
        EXPECT_EQ(fullest.alpha, 255);
        EXPECT_GT(drawn, 20) << "the arrow leaves a mark";
        // Theme channels run from 0 to 1 and pixels from 0 to 255. A channel of 0.5 becomes 127.5,
        // so pixel values from 116 to 139 pass.
        EXPECT_NEAR(fullest.red, grey.red() * 255, 12);
        EXPECT_NEAR(fullest.green, grey.green() * 255, 12);
        EXPECT_NEAR(fullest.blue, grey.blue() * 255, 12);
    }
}

TEST_F(BaseTableCellTest, RegistersItsLayoutWithATable) {
    auto table = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 400));
    EXPECT_TRUE(OVReusableCell::registerCellWithTableView<BaseTableCell>(*table));
    // The table is new and has no cell to reuse, so this one has to be made from the registration.
    auto cell = std::dynamic_pointer_cast<BaseTableCell>(
        table->dequeueReusableCellWithIdentifier("BaseTableCell"));
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell->titleLabel(), nullptr) << "made from the layout, with its outlets";
    EXPECT_EQ(cell->reuseIdentifier(), "BaseTableCell");
}

}  // namespace
}  // namespace orv
