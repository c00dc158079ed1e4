/*
 * Lays out a theme's row and fills it for display. The layout builder hands the title, check mark
 * and indicator to the cell; initialize then takes the tint on waking, on reuse and on a theme
 * change, while showTheme sets what differs from row to row. The indicator is only stopped here:
 * the screen's controller starts it through the accessor when a switch begins.
 */
#include "app/features/settings/ThemeManagerThemeCell.h"

#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

constexpr double kThemeRowWidth = 320;
constexpr double kThemeRowHeight = 50;
constexpr double kThemeRowTrailingInset = 15;

ui::Layouts::TopLevelObjects buildThemeRowLayout(ui::LayoutContext& context) {
    auto cell = context.make<ThemeManagerThemeCell>();
    cell->setFrame({0, 0, kThemeRowWidth, kThemeRowHeight});
    auto& content = *cell->contentView();
    content.setFrame(cell->bounds());

    auto title = context.make<ui::Label>();
    cell->setTitleLabel(title);
    cell->setTitleLeftConstraint(CellLayouts::placeTitle(content, title));

    auto checkmark = context.make<ui::ImageView>(cg::Image::imageNamed("checkMark-left"));
    CellLayouts::addConstrained(content, checkmark);
    // The content view's edge comes first in this constraint, so the positive constant moves the
    // check mark inwards: in a row 320 wide, laid out left to right, it ends at 305.
    CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
        checkmark->trailingAnchor(), kThemeRowTrailingInset));
    CellLayouts::activate(
        checkmark->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));

    auto indicator = context.make<ui::ActivityIndicatorView>();
    // Indicator and check mark share one spot, so a stopped indicator has to vanish to leave the
    // check mark visible.
    indicator->setHidesWhenStopped(true);
    CellLayouts::addConstrained(content, indicator);
    // showTheme hides the check mark rather than removing it, so this anchor also holds on rows
    // that are not the current theme.
    CellLayouts::activate(
        indicator->centerXAnchor().constraintEqualToAnchor(checkmark->centerXAnchor()));
    CellLayouts::activate(
        indicator->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));

    cell->setCheckmarkView(checkmark);
    cell->setActivityIndicator(indicator);
    return {cell};
}

}  // namespace

void ThemeManagerThemeCell::registerLayout() {
    ui::registerClass<ThemeManagerThemeCell, BaseTableCell>(kClassName);
    ui::Layouts::add(kClassName, buildThemeRowLayout);
}

void ThemeManagerThemeCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    initialize();
}

void ThemeManagerThemeCell::prepareForReuse() {
    BaseTableCell::prepareForReuse();
    initialize();
}

void ThemeManagerThemeCell::applyTheme() {
    BaseTableCell::applyTheme();
    initialize();
}

void ThemeManagerThemeCell::initialize() {
    const auto tint = UIColorOrvane::tintColor();
    if (checkmarkView_) {
        // The image is replaced only while it is not yet a template, so the repeated runs of
        // initialize do not make a new one each time. A missing image is left alone.
        if (const auto& image = checkmarkView_->image();
            image && image->renderingMode() != cg::ImageRenderingMode::AlwaysTemplate) {
            checkmarkView_->setImage(
                image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        }
    }
    setTintColor(tint);
    if (activityIndicator_) {
        activityIndicator_->setColor(tint);
    }
}

void ThemeManagerThemeCell::showTheme(const std::string& name, bool current, bool lastOfPackage) {
    const auto tint = UIColorOrvane::tintColor();
    if (auto title = titleLabel()) {
        if (tint) {
            title->setTextColor(*tint);
        }
        title->setText(name);
    }
    // A reused cell may still be turning from the row it showed before; stopping also hides the
    // indicator.
    if (activityIndicator_) {
        activityIndicator_->stopAnimating();
    }
    if (checkmarkView_) {
        checkmarkView_->setHidden(!current);
    }
    setTintColor(tint);
    setUseCustomSelection(true);
    // Both cases act explicitly, because a recycled cell may carry the separator state of its
    // former row.
    if (lastOfPackage) {
        UITableViewCellExtensions::removeCenterBottomSeparator(*this);
    } else {
        UITableViewCellExtensions::addCenterBottomSeparator(*this);
    }
}

}  // namespace orv
