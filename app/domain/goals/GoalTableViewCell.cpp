#include "app/domain/goals/GoalTableViewCell.h"

#include <algorithm>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/goals/ColorFactory.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalTableCellViewModel.h"
#include "app/kit/charts/BudgetArcView.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

// Swipe button types of the goal rows.
constexpr int32_t kCompleteButton = 1;
constexpr int32_t kInfoButton = 4;
constexpr int32_t kCopyButton = 5;
constexpr int32_t kDeleteButton = 7;

// The row, 320 points wide and 64 high: the ring (48 points) 12 from the leading edge, the
// texts from 72, the amounts right-aligned 16 from the trailing edge in a 110-point column.
constexpr double kWidth = 320;
constexpr double kRing = 48;
constexpr double kRingLeading = 12;
constexpr double kTextLeading = 72;
constexpr double kAmountWidth = 110;
constexpr double kAmountTrailing = 16;
constexpr double kSubtitleImageSide = 14;

std::shared_ptr<ui::Label> label(ui::LayoutContext& context, ui::View& box, fnd::Rect frame,
                                 unsigned mask, fnd::TextAlignment alignment) {
    auto made = context.make<ui::Label>();
    made->setFrame(frame);
    made->setAutoresizingMask(mask);
    made->setTextAlignment(alignment);
    box.addSubview(made);
    return made;
}

ui::Layouts::TopLevelObjects buildGoalRow(ui::LayoutContext& context) {
    auto cell = context.make<GoalTableViewCell>();
    CellLayouts::buildSwipeRow(context, *cell, false);
    cell->setFrame({0, 0, kWidth, GoalTableViewCell::kRowHeight});
    cell->contentView()->setFrame(cell->bounds());
    auto& box = *cell->cellContentView;
    const double top = (GoalTableViewCell::kRowHeight - kRing) / 2;

    auto ring = context.make<BudgetArcView>();
    ring->setFrame({kRingLeading, top, kRing, kRing});
    box.addSubview(ring);
    cell->arcView = ring;
    auto icon = context.make<ui::ImageView>();
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    icon->setClipsToBounds(true);
    box.addSubview(icon);
    cell->goalImageView = icon;

    const double textWidth = kWidth - kTextLeading - kAmountWidth - kAmountTrailing - 8;
    const unsigned flexible = resize::FlexibleWidth;
    const unsigned trailing = resize::FlexibleLeftMargin;
    cell->title =
        label(context, box, {kTextLeading, 12, textWidth, 20}, flexible, fnd::TextAlignment::Left);
    auto mark = context.make<ui::ImageView>();
    mark->setFrame({kTextLeading, 36, kSubtitleImageSide, kSubtitleImageSide});
    mark->setContentMode(ui::ContentMode::ScaleAspectFit);
    box.addSubview(mark);
    cell->subtitleImage = mark;
    cell->subtitle =
        label(context, box, {kTextLeading, 35, textWidth, 16}, flexible, fnd::TextAlignment::Left);
    const double amountX = kWidth - kAmountTrailing - kAmountWidth;
    cell->currentSumLabel =
        label(context, box, {amountX, 12, kAmountWidth, 20}, trailing, fnd::TextAlignment::Right);
    cell->totalSumLabel =
        label(context, box, {amountX, 35, kAmountWidth, 16}, trailing, fnd::TextAlignment::Right);
    return ui::Layouts::TopLevelObjects{cell};
}

}  // namespace

void GoalTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, buildGoalRow);
}

void GoalTableViewCell::awakeFromNib() {
    NewSwipeTableViewCell::awakeFromNib();
    if (title)
        title->setFont(UIFontOrvane::transactionTitleCellFont());
    if (currentSumLabel)
        currentSumLabel->setFont(UIFontOrvane::transactionAmountFont());
    if (subtitle)
        subtitle->setFont(UIFontOrvane::detailTitleCellFont());
    if (totalSumLabel)
        totalSumLabel->setFont(UIFontOrvane::detailTitleCellFont());
    applyTheme();
}

void GoalTableViewCell::prepareForReuse() {
    NewSwipeTableViewCell::prepareForReuse();
    applyTheme();
}

void GoalTableViewCell::applyTheme() {
    NewSwipeTableViewCell::applyTheme();
    applySurfaceColor();
    const auto tint = UIColorOrvane::tintColor();
    for (const auto& text : {title, subtitle, currentSumLabel, totalSumLabel}) {
        if (text && tint) {
            text->setTextColor(*tint);
        }
    }
    if (goalImageView) {
        goalImageView->setTintColor(tint);
    }
    if (subtitleImage) {
        subtitleImage->setTintColor(UIColorOrvane::budgetLightTextColor());
    }
    // The colour roles of the goal shown win over the theme's plain colours.
    if (goalViewModel_ && goalViewModel_->goal()) {
        applyColorRoles(*goalViewModel_);
    }
}

void GoalTableViewCell::applyColorRoles(const GoalTableCellViewModel& viewModel) {
    if (goalImageView) {
        goalImageView->setTintColor(
            ColorFactory::colorWithType(viewModel.goalImageTintColorType()));
    }
    if (currentSumLabel) {
        if (auto color =
                ColorFactory::colorWithType(viewModel.currentSumColorTypeForNormalState())) {
            currentSumLabel->setTextColor(*color);
            // No label appearance may take it back when the row joins a window.
            ui::Appearance::noteExplicitValue(*currentSumLabel, "textColor");
        }
    }
    if (subtitleImage && viewModel.subtitleImageName()) {
        subtitleImage->setTintColor(UIColorOrvane::tintColor());
    }
}

// The icon sits inside the ring's layout margins. Each text line shares its width with the
// amount at its end: the amount keeps what its text needs (up to its column), the title or
// subtitle the rest; the subtitle starts after its mark while the mark shows.
void GoalTableViewCell::layoutSubviews() {
    NewSwipeTableViewCell::layoutSubviews();
    if (arcView && goalImageView) {
        const fnd::Rect ring = arcView->frame();
        const cg::EdgeInsets margins = arcView->layoutMargins();
        goalImageView->setFrame({ring.origin.x + margins.left, ring.origin.y + margins.top,
                                 ring.size.width - margins.left - margins.right,
                                 ring.size.height - margins.top - margins.bottom});
    }
    auto share = [](const std::shared_ptr<ui::Label>& text,
                    const std::shared_ptr<ui::Label>& amount, double leading) {
        if (!text || !amount) {
            return;
        }
        const fnd::Rect column = amount->frame();
        const double right = column.origin.x + column.size.width;
        double needed = 0;
        if (!amount->isHidden() && !amount->text().empty()) {
            needed = std::min(right - leading - 40,
                              amount->sizeThatFits({kWidth, column.size.height}).width);
        }
        fnd::Rect frame = text->frame();
        frame.origin.x = leading;
        frame.size.width = std::max(0.0, right - needed - 8 - leading);
        text->setFrame(frame);
    };
    share(title, currentSumLabel, kTextLeading);
    const bool marked = subtitleImage && !subtitleImage->isHidden();
    share(subtitle, totalSumLabel, marked ? kTextLeading + kSubtitleImageSide + 4 : kTextLeading);
}

void GoalTableViewCell::configureWithGoalViewModel(
    const std::shared_ptr<GoalTableCellViewModel>& viewModel, bool /*allowsInteraction*/) {
    goalViewModel_ = viewModel;
    if (!viewModel || !viewModel->goal()) {
        return;
    }
    if (viewModel->goal()->needsToSelectItems()) {
        configureForNeedsToSelectStateWithGoalViewModel(*viewModel);
    } else {
        configureForNormalStateWithGoalViewModel(*viewModel);
    }
    configureButtonPanels(viewModel->goal()->isAchieved());
    setNeedsLayout();
}

void GoalTableViewCell::configureForNeedsToSelectStateWithGoalViewModel(
    const GoalTableCellViewModel& viewModel) {
    const Goal& goal = *viewModel.goal();
    contentView()->setAlpha(1);
    totalSumLabel->setHidden(true);
    currentSumLabel->setHidden(true);
    subtitleImage->setHidden(true);
    configureArcViewForGoalViewModel(viewModel);
    title->setText(goal.title());
    const char* key = isCategoryGoalType(goal.type())      ? "SelectCategoriesToTrackTitle"
                      : goal.type() == GoalTypeLiabilities ? "GoalSelectLiabilities"
                                                           : "GoalSelectAssets";
    subtitle->setText(OVTextServices::shared()->localizedStringForKey(key));
}

void GoalTableViewCell::configureForNormalStateWithGoalViewModel(
    const GoalTableCellViewModel& viewModel) {
    const Goal& goal = *viewModel.goal();
    contentView()->setAlpha(1);
    totalSumLabel->setHidden(false);
    currentSumLabel->setHidden(false);
    subtitleImage->setHidden(false);
    configureArcViewForGoalViewModel(viewModel);
    title->setText(goal.title());
    totalSumLabel->setText(viewModel.totalSumStringForNormalState());
    currentSumLabel->setText(viewModel.currentSumStringForNormalState());
    subtitle->setText(viewModel.subtitleString());
    const auto imageName = viewModel.subtitleImageName();
    auto image = imageName ? cg::Image::imageNamed(*imageName) : nullptr;
    if (image) {
        subtitleImage->setImage(
            image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    } else {
        subtitleImage->setHidden(true);
    }
    applyColorRoles(viewModel);
}

void GoalTableViewCell::configureArcViewForGoalViewModel(const GoalTableCellViewModel& viewModel) {
    BudgetArcViewModel ring = viewModel.arcViewModel();
    ring.setCustomBorderWidth(kBorderWidth);
    arcView->configureWithViewModel(ring);
    const auto goal = viewModel.goal();
    goalImageView->setTintColor(ColorFactory::colorWithType(viewModel.goalImageTintColorType()));
    auto icon = goal->image();
    // The application's own icons are drawn in the tint; a picture keeps its colours.
    if (icon && goal->isStandartImage()) {
        icon = icon->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    }
    goalImageView->setImage(icon);
    if (goal->isStandartImage()) {
        goalImageView->layer()->setCornerRadius(0);
        arcView->setLayoutMargins({8, 8, 8, 8});
    } else {
        arcView->setLayoutMargins({kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth});
        goalImageView->layer()->setCornerRadius((arcView->frame().size.height - 2 * kBorderWidth) *
                                                0.5);
    }
}

void GoalTableViewCell::configureButtonPanels(bool isAchieved) {
    if (!rightButtonsPanel) {
        return;
    }
    if (isAchieved) {
        rightButtonsPanel->addImageButtonWithType(kCompleteButton);
    } else {
        rightButtonsPanel->removeImageButtonWithType(kCompleteButton);
    }
    for (int32_t type : {kInfoButton, kCopyButton, kDeleteButton}) {
        rightButtonsPanel->addImageButtonWithType(type);
    }
}

}  // namespace orv
