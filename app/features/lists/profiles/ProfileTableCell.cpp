/*
 * Builds, colours and lays out one row of the profile list. registerLayout() ties the class name
 * to buildProfileRow(), which makes the subviews, hands them to the cell and then wakes it. Most
 * of the geometry is fixed by constraints, but the three title constraints start at 0 and get
 * their constants in layoutSubviews(), which measures what is showing around the title. Colours
 * come from takeTint(), run on waking and on each theme change, while the activity methods
 * override the title's colour in between.
 */
#include "app/features/lists/profiles/ProfileTableCell.h"

#include <algorithm>

#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr double kRowWidth = 320;
constexpr double kRowHeight = 50;
constexpr double kCheckMarkLeading = 15;
constexpr double kEditorButtonSize = 44;

ui::Layouts::TopLevelObjects buildProfileRow(ui::LayoutContext& context) {
    auto cell = context.make<ProfileTableCell>();
    cell->setFrame({0, 0, kRowWidth, kRowHeight});
    auto& content = *cell->contentView();
    content.setFrame(cell->bounds());

    auto checkMark = context.make<ui::ImageView>(cg::Image::imageNamed("checkMark-left"));
    CellLayouts::addConstrained(content, checkMark);
    CellLayouts::activate(checkMark->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), kCheckMarkLeading));
    CellLayouts::activate(
        checkMark->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));

    auto button = context.make<ui::Button>(fnd::Rect(0, 0, kEditorButtonSize, kEditorButtonSize), ui::ButtonType::DetailDisclosure);
    button->setAccessibilityIdentifier("profiles.editor");
    if (auto info = cg::Image::imageNamed("info")) {
        button->setImage(info->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                         ui::ControlStates::Normal);
    }
    CellLayouts::addConstrained(content, button);
    CellLayouts::activate(button->widthAnchor().constraintEqualToConstant(kEditorButtonSize));
    CellLayouts::activate(button->heightAnchor().constraintEqualToConstant(kEditorButtonSize));
    // The content view stands first in the trailing constraints, so a positive constant means an
    // inset: content edge = view edge + constant.
    CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(button->trailingAnchor()));
    CellLayouts::activate(button->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));

    auto spinner = context.make<ui::ActivityIndicatorView>();
    spinner->setHidesWhenStopped(true);
    spinner->setHidden(true);
    CellLayouts::addConstrained(content, spinner);
    CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
        spinner->trailingAnchor(), ProfileTableCell::kRightInset));
    CellLayouts::activate(
        spinner->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));

    auto title = context.make<ui::Label>();
    CellLayouts::addConstrained(content, title);
    // The three title constraints are kept because layoutSubviews() rewrites their constants; 0 is
    // just the starting value.
    auto left = CellLayouts::activate(
        title->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 0));
    auto right = CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 0));
    // The title rises by the constant over the row's middle, making room for the line below.
    auto top = CellLayouts::activate(
        content.centerYAnchor().constraintEqualToAnchor(title->centerYAnchor(), 0));

    auto detail = context.make<ui::Label>();
    detail->setFont(fnd::Font::systemFontOfSize(12));
    CellLayouts::addConstrained(content, detail);
    CellLayouts::activate(detail->topAnchor().constraintEqualToAnchor(title->bottomAnchor()));
    CellLayouts::activate(detail->leadingAnchor().constraintEqualToAnchor(title->leadingAnchor()));
    CellLayouts::activate(
        detail->trailingAnchor().constraintEqualToAnchor(title->trailingAnchor()));

    cell->setTitleLabel(title);
    cell->setDetailLabel(detail);
    cell->setCheckMarkView(checkMark);
    cell->setAccessoryButton(button);
    cell->setIndicator(spinner);
    // The setter takes right, left, top, which is not the order in which they were made; all three
    // have the same type, so a mix-up would compile.
    cell->setTitleConstraints(right, left, top);
    // Waking comes last because awakeFromNib() skips views that are still null: called earlier, it
    // would leave the button without its action and the views without a tint.
    cell->awakeFromNib();
    return {cell};
}

// A null view counts as not showing, so callers need no check of their own.
bool shows(const std::shared_ptr<ui::View>& view) {
    return view && !view->isHidden();
}

}  // namespace

// The class is registered once, guarded by the lookup, while the layout is added on each call.
void ProfileTableCell::registerLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<ProfileTableCell, BaseTableCell>(kClassName);
    }
    ui::Layouts::add(kClassName, buildProfileRow);
}

void ProfileTableCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (checkMarkView_) {
        // Template rendering makes the image take the view's tint colour; without it takeTint()
        // would not change the mark.
        if (const auto& image = checkMarkView_->image()) {
            checkMarkView_->setImage(
                image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        }
    }
    if (accessoryButton_) {
        // The cell owns the button and the button owns this action, so a strong pointer here would
        // form a cycle and keep the cell alive.
        std::weak_ptr<ProfileTableCell> weakSelf = self<ProfileTableCell>();
        accessoryButton_->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
            auto cell = weakSelf.lock();
            // The tag is read at the moment of the tap, so a row that has been given a new tag
            // since reports the new one.
            if (cell && cell->editorButtonAction_ && cell->accessoryButton_) {
                cell->editorButtonAction_(cell->accessoryButton_->tag());
            }
        });
    }
    takeTint();
}

void ProfileTableCell::applyTheme() {
    BaseTableCell::applyTheme();
    takeTint();
}

void ProfileTableCell::takeTint() {
    const auto tint = UIColorOrvane::tintColor();
    // With no tint in the theme the present colours stay as they are.
    if (!tint) {
        return;
    }
    if (checkMarkView_) {
        checkMarkView_->setTintColor(*tint);
    }
    if (accessoryButton_) {
        accessoryButton_->setTintColor(*tint);
    }
    if (auto title = titleLabel()) {
        title->setTextColor(*tint);
    }
    if (indicator_) {
        indicator_->setColor(*tint);
    }
}

void ProfileTableCell::showActivityIndicator() {
    if (indicator_) {
        indicator_->setHidden(false);
        indicator_->startAnimating();
    }
    if (checkMarkView_) {
        checkMarkView_->setHidden(true);
    }
    if (auto title = titleLabel()) {
        // This grey lasts until hideActivityIndicator() or the next takeTint() with a tint, which
        // recolours the title.
        title->setTextColor(cg::Color::white(0.5));
    }
    setNeedsLayout();
}

void ProfileTableCell::hideActivityIndicator() {
    if (auto title = titleLabel()) {
        title->setTextColor(cg::Color::white());
    }
    if (indicator_) {
        indicator_->stopAnimating();
        indicator_->setHidden(true);
    }
    setNeedsLayout();
}

void ProfileTableCell::setShowCheckMark(bool show) {
    if (checkMarkView_ && !show) {
        checkMarkView_->setHidden(true);
    }
    // Both values force a layout here, so the title's constraints are up to date when the call
    // returns.
    setNeedsLayout();
    layoutIfNeeded();
}

void ProfileTableCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    auto content = contentView();
    if (!content) {
        return;
    }
    // The first pass gives the button, spinner and check mark their real frames, which are read
    // below.
    content->layoutIfNeeded();
    const fnd::Rect bounds = content->bounds();
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*this);

    // The trailing inset grows with what is showing. With just the 44-point button it is 5 + 44 =
    // 49; a badge 20 wide adds 20 - 6 and makes it 63.
    double rightInset = kRightInset;
    if (shows(indicator_)) {
        rightInset += indicator_->frame().size.width;
    }
    if (shows(accessoryButton_)) {
        rightInset += accessoryButton_->frame().size.width;
    }
    double leftInset = kCheckMarkSpace;
    // A hidden check mark still takes its space, so names line up whether or not their row is the
    // current one. A mark 12 wide at x = 15 gives 7 + 15 + 12 = 34.
    if (checkMarkView_) {
        const fnd::Rect mark = checkMarkView_->frame();
        leftInset += rightToLeft ? bounds.size.width - mark.origin.x
                                 : mark.origin.x + mark.size.width;
    }
    if (auto badge = badgeView(); badge && !badge->isHidden()) {
        const double width = badge->width();
        // Centres the badge vertically: in a row 50 high, y = (50 - 18) * 0.5 = 16.
        const double y = (bounds.size.height - kBadgeHeight) * 0.5;
        double x = 0;
        if (accessoryButton_) {
            const fnd::Rect button = accessoryButton_->frame();
            // The badge reaches 6 points into the button's frame. With the button at x = 276 and a
            // badge 20 wide, left to right, x = 276 - 20 + 6 = 262.
            x = rightToLeft ? button.origin.x + button.size.width - kBadgeOverlap
                            : button.origin.x - width + kBadgeOverlap;
        }
        badge->setFrame({x, y, width, kBadgeHeight});
        rightInset += width - kBadgeOverlap;
    }
    if (titleRightContraint_) {
        titleRightContraint_->setConstant(rightToLeft ? leftInset : rightInset);
    }
    if (titleLeftContraint_) {
        titleLeftContraint_->setConstant(rightToLeft ? rightInset : leftInset);
    }
    if (titleTopConstraint_) {
        // Raising the title by half the detail's height centres the two lines as a pair: a detail
        // 14 high lifts the title by 7. An empty detail leaves the title in the middle.
        const bool hasDetail = detailLabel_ && !detailLabel_->text().empty();
        titleTopConstraint_->setConstant(
            hasDetail ? detailLabel_->intrinsicContentSize().height * 0.5 : 0);
    }
    // The second pass applies the new constants within this same layout, so the title does not lag
    // one pass behind.
    content->setNeedsLayout();
    content->layoutIfNeeded();
}

}  // namespace orv
