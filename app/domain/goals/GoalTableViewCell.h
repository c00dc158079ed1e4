#pragma once

#include <memory>

#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class BudgetArcView;
class GoalTableCellViewModel;

// The planner's row of one goal: the progress ring around the goal's icon, the title over a
// subtitle (with the "paid" mark of a reached balance goal), the amount reached over the target
// at the trailing edge, and the swipe buttons: complete (type 1, only while reached), info (4),
// copy (5) and delete (7). The planner handles the buttons.
class GoalTableViewCell : public NewSwipeTableViewCell {
public:
    static constexpr const char* kClassName = "GoalTableViewCell";
    static constexpr double kRowHeight = 64;
    // The ring's width as the row draws it.
    static constexpr double kBorderWidth = 2;

    using NewSwipeTableViewCell::NewSwipeTableViewCell;

    // Outlets.
    std::shared_ptr<BudgetArcView> arcView;
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Label> subtitle;
    std::shared_ptr<ui::Label> currentSumLabel;
    std::shared_ptr<ui::Label> totalSumLabel;
    std::shared_ptr<ui::ImageView> subtitleImage;
    std::shared_ptr<ui::ImageView> goalImageView;

    const std::shared_ptr<GoalTableCellViewModel>& goalViewModel() const { return goalViewModel_; }

    // Keeps the view model and shows the needs-to-select or the normal state, then the swipe
    // buttons for whether the goal is reached.
    void configureWithGoalViewModel(const std::shared_ptr<GoalTableCellViewModel>& viewModel,
                                    bool allowsInteraction);
    void configureForNeedsToSelectStateWithGoalViewModel(const GoalTableCellViewModel& viewModel);
    void configureForNormalStateWithGoalViewModel(const GoalTableCellViewModel& viewModel);
    void configureArcViewForGoalViewModel(const GoalTableCellViewModel& viewModel);
    void configureButtonPanels(bool isAchieved);

    void awakeFromNib() override;
    void prepareForReuse() override;
    void applyTheme() override;
    void layoutSubviews() override;

    // Registers the row's layout under kClassName.
    static void registerLayout();

private:
    // The icon tint, the current amount's colour and the mark's tint of the goal shown.
    void applyColorRoles(const GoalTableCellViewModel& viewModel);

    std::shared_ptr<GoalTableCellViewModel> goalViewModel_;
};

}  // namespace orv
