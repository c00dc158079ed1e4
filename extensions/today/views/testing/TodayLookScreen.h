#pragma once

// The test screen of the quick-add look: a title bar, six category cells (progress 0, 0.25, 1,
// 1.2, 0.6 over budget and 1 disabled; built-in and custom pictures), the amount bar and the
// keyboard in both arrangements, on the widget's background of a theme. Shared by the golden
// tests and the drawing benchmark.

#include <memory>
#include <string>
#include <vector>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "extensions/today/logic/TodayItems.h"
#include "extensions/today/views/AmountTitleView.h"
#include "extensions/today/views/BudgetArcView.h"
#include "extensions/today/views/CategoryCollectionViewCell.h"
#include "extensions/today/views/Keyboard.h"
#include "extensions/today/views/TitleView.h"
#include "extensions/today/views/WidgetColors.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today::testing {

// A custom category picture as the application sends one: a photo-like square, cut to the ring's
// inner circle.
inline cg::ImagePtr customCategoryPicture(fnd::Size size, double hue) {
    cg::ImageContextScope scope(fnd::Size(60, 60), true, 2);
    auto& context = scope.context();
    context.setFillColor(cg::Color(0.9, 0.55 + 0.3 * hue, 0.2, 1));
    context.fillRect(fnd::Rect(0, 0, 60, 60));
    context.setFillColor(cg::Color(0.15, 0.35, 0.7 * hue + 0.2, 1));
    context.fillRect(fnd::Rect(0, 30, 60, 30));
    context.setFillColor(cg::Color(1, 0.95, 0.6, 1));
    context.fillEllipseInRect(fnd::Rect(34, 8, 16, 16));
    return todayCircularImage(scope.image(), size);
}

struct LookCategory {
    std::string name;
    // A built-in picture's name, or empty for a custom picture.
    std::string builtIn;
    BudgetArcViewModel ring;
};

inline std::vector<LookCategory> lookCategories() {
    return {
        {"Food", "101", BudgetArcViewModel(false, false, 0.0f, true, true, true)},
        {"Transport", "102", BudgetArcViewModel(false, false, 0.25f, true, true, true)},
        {"Home", "", BudgetArcViewModel(false, false, 1.0f, true, true, true)},
        {"Fun", "105", BudgetArcViewModel(true, false, 1.2f, true, true, true)},
        {"Health", "", BudgetArcViewModel(true, false, 0.6f, false, true, true)},
        {"Gifts", "110", BudgetArcViewModel(false, true, 1.0f, true, true, true)},
    };
}

// Fills a cell as the category grid does.
inline void fillCategoryCell(CategoryCollectionViewCell& cell, const LookCategory& category,
                             int64_t theme, int index) {
    cell.prepareForReuse();
    // The ring's inner diameter is read from its laid-out size.
    cell.layoutIfNeeded();
    cell.contentView()->layoutIfNeeded();
    auto ring = cell.imageBackgroundView();
    ring->configureWithViewModel(category.ring);
    cell.label()->setText(category.name);
    cell.label()->setTextColor(WidgetColors::tintColor(theme));
    auto icon = cell.iconImageView();
    if (category.builtIn.empty()) {
        const double side = ring->diametrImageBackground();
        cell.imageSizeConstraint()->setConstant(side);
        icon->setImage(customCategoryPicture(fnd::Size(side, side), index / 6.0));
    } else {
        cell.imageSizeConstraint()->setConstant(cell.defaultImageSize() * 0.7);
        auto picture = cg::Image::imageNamed(category.builtIn);
        icon->setImage(picture
                           ? picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                           : nullptr);
        icon->setTintColor(WidgetColors::tintColor(theme));
    }
}

constexpr double kLookWidth = 360;

// The whole screen for `theme`, laid out; the suite's theme must be `theme` already (the rings
// read it).
inline std::shared_ptr<ui::View> makeLookScreen(int64_t theme) {
    double y = 0;
    auto screen = ui::create<ui::View>(fnd::Rect(0, 0, kLookWidth, 600));
    screen->setBackgroundColor(WidgetColors::backgroundColor(theme, kLookWidth));

    auto title = ui::create<TitleView>(fnd::Rect(0, y, kLookWidth, 44));
    title->awakeFromNib();
    title->setTheme(theme);
    title->titleLabel()->setText("Add expense");
    title->arcView()->configureWithViewModel(
        BudgetArcViewModel(false, false, 0.4f, true, true, true));
    if (auto picture = cg::Image::imageNamed("101")) {
        title->imageView()->setImage(
            picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        title->imageView()->setTintColor(WidgetColors::tintColor(theme));
    }
    screen->addSubview(title);
    y += 48;

    const auto categories = lookCategories();
    for (size_t i = 0; i < categories.size(); ++i) {
        auto cell = ui::Layouts::firstOfClass<CategoryCollectionViewCell>(
            CategoryCollectionViewCell::kClassName);
        cell->setFrame(fnd::Rect(double(i) * 60, y, 60, 84));
        fillCategoryCell(*cell, categories[i], theme, int(i));
        screen->addSubview(cell);
    }
    y += 88;

    auto bar = ui::create<AmountTitleView>(fnd::Rect(0, y, kLookWidth, 44));
    bar->awakeFromNib();
    bar->setTheme(theme);
    bar->titleLabel()->setText("Food");
    bar->amountLabel()->setText("0");
    if (auto picture = cg::Image::imageNamed("101")) {
        bar->categoryImageView()->setImage(
            picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
        bar->categoryImageView()->setTintColor(WidgetColors::tintColor(theme));
    }
    screen->addSubview(bar);
    y += 44;

    for (bool compact : {false, true}) {
        auto keyboard = ui::create<Keyboard>(fnd::Rect(0, y, kLookWidth, compact ? 110 : 216));
        keyboard->awakeFromNib();
        keyboard->setAmountLabel(bar->amountLabel());
        keyboard->setCurrencyDecimalPlaces(2);
        keyboard->setTheme(theme);
        keyboard->setIsCompactMode(compact);
        screen->addSubview(keyboard);
        y += compact ? 110 : 220;
    }
    // The amount as typed on the expanded keyboard.
    for (const auto& subview : screen->subviews()) {
        if (auto keyboard = std::dynamic_pointer_cast<Keyboard>(subview)) {
            for (int digit : {1, 2, 3, 4}) {
                keyboard->buttonDigit(digit)->sendActionsForControlEvents(
                    ui::ControlEvent::TouchUpInside);
            }
            break;
        }
    }
    screen->setFrame(fnd::Rect(0, 0, kLookWidth, y));
    screen->layoutIfNeeded();
    return screen;
}

}  // namespace orv::today::testing
