/*
 * Builds the account cell's layout in code and adapts it to whether the cell has a picture. The
 * registered factory creates the views and constraints and hands them to the cell, awakeFromNib
 * then sets the picture mode and the font, and each layout pass chooses the title's offset again.
 * The offset therefore follows the picture without the code that fills the cell having to report a
 * change.
 */
#include "extensions/today/views/BalanceCollectionViewCell.h"

#include "extensions/today/views/TodayCellPress.h"
#include "extensions/today/views/WidgetFonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today {
namespace balance_cell {

constexpr double kCellWidth = 150;
constexpr double kCellHeight = 32;
constexpr double kPictureSide = 24;
constexpr double kPictureLeft = 4;

}  // namespace balance_cell

void BalanceCollectionViewCell::registerLayout() {
    using namespace balance_cell;
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto cell =
            context.make<BalanceCollectionViewCell>(fnd::Rect(0, 0, kCellWidth, kCellHeight));
        const auto& content = cell->contentView();
        auto icon = context.make<ui::ImageView>(fnd::Rect(0, 0, kPictureSide, kPictureSide));
        icon->setAccessibilityIdentifier("iconImageView");
        auto title = context.make<ui::Label>();
        title->setAccessibilityIdentifier("titleLabel");
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{icon, title}) {
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            content->addSubview(view);
        }
        // Kept in a variable because layoutSubviews changes its constant later. The icon keeps its
        // 24-point width even without an image, so the title normally starts at 4 + 24 + 5 = 33,
        // and with the offset of -25 at 4 + 24 - 25 = 3.
        auto titleLeft = title->leadingAnchor().constraintEqualToAnchor(
            icon->trailingAnchor(), BalanceCollectionViewCell::kTitleLeftWithIcon);
        // Constraints between views need a common ancestor, so this has to come after both views
        // were added to the content view.
        ui::LayoutConstraint::activateConstraints({
            icon->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), kPictureLeft),
            icon->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
            icon->widthAnchor().constraintEqualToConstant(kPictureSide),
            icon->heightAnchor().constraintEqualToConstant(kPictureSide),
            titleLeft,
            title->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
            title->topAnchor().constraintEqualToAnchor(content->topAnchor()),
            title->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
        });
        // The cell stores these as weak references; it is the view tree that keeps the icon and
        // the title alive.
        cell->setIconImageView(icon);
        cell->setTitleLabel(title);
        cell->setTitleLeftContraint(titleLeft);
        return {cell};
    });
}

void BalanceCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    if (auto icon = iconImageView()) {
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    }
    if (auto title = titleLabel()) {
        title->setFont(WidgetFonts::balanceCellFont());
    }
}

void BalanceCollectionViewCell::layoutSubviews() {
    if (auto left = titleLeftContraint()) {
        auto icon = iconImageView();
        // A missing icon view counts as a missing picture. The constant is set ahead of the base
        // layout, so that the same pass can already use it.
        left->setConstant(icon && icon->image() ? kTitleLeftWithIcon : kTitleLeftWithoutIcon);
    }
    ui::CollectionViewCell::layoutSubviews();
}

void BalanceCollectionViewCell::setHighlighted(bool highlighted) {
    // The base class gets the new state before the content is animated. setHighlightedState, in
    // contrast, changes the look without calling the base setter.
    ui::CollectionViewCell::setHighlighted(highlighted);
    highlightCellContent(*this, highlighted);
}

void BalanceCollectionViewCell::setHighlightedState(bool highlighted) {
    setCellContentPressed(*this, highlighted);
}

}  // namespace orv::today
