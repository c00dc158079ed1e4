#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "platform/ui/IndexPath.h"

namespace ui {
class HeaderFooterView;
class TableView;
class TableViewCell;
class View;
class ViewController;
}  // namespace ui

namespace orv {

class BaseLogic;
class BaseProvider;
class Transaction;

// The hint row the planner shows in its goals section while there are no goals: the default
// goal icon, a text, an action title and the action that adds a goal.
class GoalsSectionHintViewModel : public fnd::Object {
public:
    static constexpr const char* kGoalsImageName = "1661";

    GoalsSectionHintViewModel(std::string hintText, std::string actionTitle,
                              std::function<void()> actionHandler)
        : goalsImage_(templateImage(cg::Image::imageNamed(kGoalsImageName))),
          hintText_(std::move(hintText)),
          actionTitle_(std::move(actionTitle)),
          actionHandler_(std::move(actionHandler)) {}

    // None when the application has no such picture.
    const std::shared_ptr<cg::Image>& goalsImage() const { return goalsImage_; }
    const std::string& hintText() const { return hintText_; }
    void setHintText(std::string text) { hintText_ = std::move(text); }
    const std::string& actionTitle() const { return actionTitle_; }
    void setActionTitle(std::string title) { actionTitle_ = std::move(title); }
    const std::function<void()>& actionHandler() const { return actionHandler_; }

    std::string className() const override { return "GoalsSectionHintViewModel"; }

private:
    // The application's own icon is drawn in the tint of the view showing it, like the goal
    // rows' icons, so it stays visible on a dark theme.
    static std::shared_ptr<cg::Image> templateImage(const std::shared_ptr<cg::Image>& image) {
        return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                     : nullptr;
    }

    std::shared_ptr<cg::Image> goalsImage_;
    std::string hintText_;
    std::string actionTitle_;
    std::function<void()> actionHandler_;
};

// The goals section's header in one of its three forms, as the lists choose it.
struct GoalsSectionHeaderForm {
    enum class Kind { Title, Badge, Action };
    // Runs on a tap of the header's action, handed the tapped button (none when the header has
    // no such button), which a tablet's popover points at.
    using Action = std::function<void(const std::shared_ptr<ui::View>& button)>;

    Kind kind = Kind::Title;
    std::string title;
    // The badge's text or the action's title; empty for the title alone.
    std::string text;
    Action action;

    // The lists' rule: the badge while the new-goals badge is on and the section holds fewer
    // than two rows; otherwise the action on a phone once goals exist and on a tablet from two
    // rows on; else the title alone.
    static Kind kindFor(bool pad, size_t rows, bool hasGoals, bool badgeOn);
    // The form for the goals section titled `title`, with the badge state of the badge store,
    // the upper-case "NewTitle" badge and the "AddButtonTitle" action.
    static GoalsSectionHeaderForm forSection(std::string title, bool pad, size_t rows,
                                             bool hasGoals, Action action);
};

// What the planner uses of the goals, registered by the goals library at start-up. While none
// is registered the planner has no goals: the goals section's header shows its title alone
// (a "SectionHeader"), the hint row stays blank, and goal buttons do nothing.
class PlannerGoals {
public:
    virtual ~PlannerGoals() = default;

    // The open goals of the profile, oldest first (equal dates by key). Runs on the planner's
    // load queue.
    virtual std::vector<fnd::ObjectPtr> fetchUncompletedGoals(BaseProvider& provider) = 0;
    // The logic whose changes reload the planner; none: goals are not observed.
    virtual std::shared_ptr<BaseLogic> goalLogic(BaseProvider& provider) = 0;
    // Class names (and reuse identifiers) of the goal row, the hint row and the goals header.
    virtual std::string goalCellClassName() const = 0;
    virtual std::string hintCellClassName() const = 0;
    virtual std::string headerClassName() const = 0;
    // Fills a goal row, the hint row (which keeps the model) or the goals header.
    virtual void configureGoalCell(ui::TableViewCell& cell, const fnd::ObjectPtr& goal,
                                   ui::ViewController& planner) = 0;
    virtual void configureHintCell(ui::TableViewCell& cell,
                                   const std::shared_ptr<GoalsSectionHintViewModel>& hint) = 0;
    virtual void configureHeader(ui::HeaderFooterView& header,
                                 const GoalsSectionHeaderForm& form) = 0;
    // The goal row actions the planner confirms and runs: marking a goal completed (a savings
    // goal by periods first keeps its last period's sum) and deleting it answer whether the
    // profile stored it; a copy is a new, unsaved goal of the same kind.
    virtual bool markGoalAsCompleted(BaseProvider& /*provider*/, const fnd::ObjectPtr& /*goal*/) {
        return false;
    }
    virtual fnd::ObjectPtr makeCopyOfGoal(BaseProvider& /*provider*/,
                                          const fnd::ObjectPtr& /*goal*/) {
        return nullptr;
    }
    virtual bool deleteGoal(BaseProvider& /*provider*/, const fnd::ObjectPtr& /*goal*/) {
        return false;
    }

    // The goal screens, when they are there (until then: no goal is made, no editor or report
    // opens). A new savings goal of the profile (not stored).
    virtual fnd::ObjectPtr createGoal(BaseProvider& /*provider*/) { return nullptr; }
    // Whether the goal still needs its accounts or categories chosen.
    virtual bool needsToSelectItems(const fnd::ObjectPtr& /*goal*/) const { return false; }
    // The goal editor for an action (0 add, 1 copy, 2 edit) with the planner as its delegate.
    virtual std::shared_ptr<ui::ViewController> goalEditor(const fnd::ObjectPtr& /*goal*/,
                                                           int32_t /*action*/,
                                                           ui::ViewController& /*planner*/) {
        return nullptr;
    }
    // The goal's report screen.
    virtual std::shared_ptr<ui::ViewController> goalReport(const fnd::ObjectPtr& /*goal*/,
                                                           BaseProvider& /*provider*/) {
        return nullptr;
    }

    static std::shared_ptr<PlannerGoals> shared();
    static void setShared(std::shared_ptr<PlannerGoals> goals);
    // The goals section's hint row: the registered goals' hint cell filled with `hint`, else a
    // plain row of `emptyIdentifier`.
    static std::shared_ptr<ui::TableViewCell> hintCell(
        ui::TableView& table, const ui::IndexPath& indexPath,
        const std::shared_ptr<GoalsSectionHintViewModel>& hint, const std::string& emptyIdentifier);
    // A confirmed row action on the registered goals in the open profile `provider`; a refused
    // write is logged. Nothing happens without registered goals or an open profile.
    static void completeGoalInProfile(const std::shared_ptr<BaseProvider>& provider,
                                      const fnd::ObjectPtr& goal);
    static void deleteGoalInProfile(const std::shared_ptr<BaseProvider>& provider,
                                    const fnd::ObjectPtr& goal);
};

// The flow that pairs a planned transaction with a loaded bank transaction, registered by the
// online-banking screens. It returns the object that keeps the flow alive while it runs. While
// none is registered a planned transaction of an online-banking account is paid like any other.
class PlannedTransactionMatching {
public:
    // Where a tablet's popover of the flow points: the swiped row and the slice of it at its
    // leading edge (kAnchorSliceWidth points wide), in the row's own coordinates. No view: the
    // flow is presented without a popover.
    struct Anchor {
        std::shared_ptr<ui::View> sourceView;
        fnd::Rect sourceRect;
    };
    static constexpr double kAnchorSliceWidth = 180;
    // The anchor of a swiped row: its leading `kAnchorSliceWidth` points, at the right edge in
    // a right-to-left layout.
    static Anchor anchorForRow(const std::shared_ptr<ui::View>& row);

    using Start = std::function<std::shared_ptr<fnd::Object>(
        BaseProvider& provider, const std::shared_ptr<Transaction>& planned,
        ui::ViewController& presenter, const Anchor& anchor)>;

    static const Start& start();
    static void setStart(Start start);
};

}  // namespace orv
