/*
 * Builds the grid cell in code and keeps it in a known state between uses. The registered layout
 * makes the views and constraints, then hands them to the cell, which stores weak pointers;
 * awakeFromNib needs those in place, because it scales the ring's height and derives the default
 * picture side from them. Reuse goes through resetToDefaults, which clears the contents but leaves
 * the constraints alone, so whoever fills the cell must set the picture side again. Both highlight
 * methods pass the cell to shared press helpers.
 */
#include "extensions/today/views/CategoryCollectionViewCell.h"

#include "extensions/today/views/BudgetArcView.h"
#include "extensions/today/views/TodayCellPress.h"
#include "extensions/today/views/WidgetFonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today {
namespace category_cell {

// Down the cell, 2 + 50 + 3 = 55 points go to the space above the ring, the ring and the gap,
// leaving 29 of 84 for the name. Once awakeFromNib cuts the ring to 45, the name has 34.
constexpr double kCellWidth = 70;
constexpr double kCellHeight = 84;
constexpr double kRingSide = 50;
constexpr double kPictureSide = 40;
constexpr double kRingTop = 2;
constexpr double kNameGap = 3;

}  // namespace category_cell

void CategoryCollectionViewCell::registerLayout() {
    using namespace category_cell;
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto cell =
            context.make<CategoryCollectionViewCell>(fnd::Rect(0, 0, kCellWidth, kCellHeight));
        const auto& content = cell->contentView();
        auto ring = context.make<BudgetArcView>(fnd::Rect(0, 0, kRingSide, kRingSide));
        ring->setAccessibilityIdentifier("imageBackgroundView");
        auto icon = context.make<ui::ImageView>(fnd::Rect(0, 0, kPictureSide, kPictureSide));
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        icon->setAccessibilityIdentifier("iconImageView");
        auto name = context.make<ui::Label>();
        name->setTextAlignment(fnd::TextAlignment::Center);
        name->setNumberOfLines(2);
        name->setAccessibilityIdentifier("label");
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{ring, icon, name}) {
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            content->addSubview(view);
        }
        // The ring's width is tied to its height and the picture's height to its width, so
        // changing one constant resizes either view as a square. These two constraints are kept in
        // variables because the cell needs them later.
        auto ringHeight = ring->heightAnchor().constraintEqualToConstant(kRingSide);
        auto pictureSide = icon->widthAnchor().constraintEqualToConstant(kPictureSide);
        ui::LayoutConstraint::activateConstraints({
            ring->topAnchor().constraintEqualToAnchor(content->topAnchor(), kRingTop),
            ring->centerXAnchor().constraintEqualToAnchor(content->centerXAnchor()),
            ringHeight,
            ring->widthAnchor().constraintEqualToAnchor(ring->heightAnchor()),
            icon->centerXAnchor().constraintEqualToAnchor(ring->centerXAnchor()),
            icon->centerYAnchor().constraintEqualToAnchor(ring->centerYAnchor()),
            pictureSide,
            icon->heightAnchor().constraintEqualToAnchor(icon->widthAnchor()),
            name->topAnchor().constraintEqualToAnchor(ring->bottomAnchor(), kNameGap),
            name->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
            name->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
            name->bottomAnchor().constraintLessThanOrEqualToAnchor(content->bottomAnchor()),
        });
        cell->setIconImageView(icon);
        cell->setImageBackgroundView(ring);
        cell->setLabel(name);
        cell->setImageSizeConstraint(pictureSide);
        cell->setImageBackgroundViewHeightConstraint(ringHeight);
        return {cell};
    });
}

// Runs once per loaded cell: a second run would scale the already reduced ring height again, from
// 45 to 40.5.
void CategoryCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    if (auto side = imageSizeConstraint()) {
        defaultImageSize_ = side->constant();
    }
    if (auto height = imageBackgroundViewHeightConstraint()) {
        height->setConstant(height->constant() * kLoadedSizePercent / 100);
    }
    // With the layout's 40 this gives 40 * 90 / 100 = 36. Only the stored number shrinks; the
    // picture's constraint stays at 40 until the grid sets it.
    defaultImageSize_ = defaultImageSize_ * kLoadedSizePercent / 100;
}

void CategoryCollectionViewCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    resetToDefaults();
}

void CategoryCollectionViewCell::resetToDefaults() {
    if (auto icon = iconImageView()) {
        icon->setImage(nullptr);
    }
    if (auto name = label()) {
        name->setText("");
        name->setFont(WidgetFonts::categoryCellFont());
    }
    if (auto ring = imageBackgroundView()) {
        ring->setIsNegativeColor(false);
        ring->setFillBackground(false);
        ring->setFillBorder(false);
        ring->setProcent(0);
        // An empty optional drops the stored colour, so the ring goes back to the palette's fill
        // for the current theme.
        ring->setPositiveFillColor(std::nullopt);
        ring->setNegativeFillColor(std::nullopt);
    }
}

void CategoryCollectionViewCell::setHighlighted(bool highlighted) {
    ui::CollectionViewCell::setHighlighted(highlighted);
    highlightCellContent(*this, highlighted);
}

void CategoryCollectionViewCell::setHighlightedState(bool highlighted) {
    setCellContentPressed(*this, highlighted);
}

}  // namespace orv::today
