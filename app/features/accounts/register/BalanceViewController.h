#pragma once

#include <memory>
#include <vector>

#include "app/features/accounts/register/BalanceViewLogicDelegate.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"

namespace ui {
class ImageView;
}

namespace orv {

class Balance;
class BalanceViewLogic;

// What the screen that previews a register (the accounts tab) does with its preview actions.
class BalanceViewControllerPreviewActionDelegate {
public:
    virtual ~BalanceViewControllerPreviewActionDelegate() = default;
    virtual void handleAddTransactionActionForBalance(const std::shared_ptr<Balance>& account) = 0;
    virtual void handleEditActionForBalance(const std::shared_ptr<Balance>& account) = 0;
    virtual void handleImportActionForBalance(const std::shared_ptr<Balance>& account) = 0;
};

// The register of one account: a thin owner of its BalanceViewLogic, which holds the data, the
// tables and the row actions. The screen lays out the summary row, the date range (or the title
// bar of a review mode), the filter bar and the register, and supplies what only a controller
// does: the navigation items, the segues into the editor, the add flow, the category and
// account pickers and the account editor, the search state and the previews.
class BalanceViewController : public ViewController, public BalanceViewLogicDelegate {
public:
    static constexpr const char* kClassName = "BalanceViewController";
    // Registry identifiers and segues.
    static constexpr const char* kControllerID = "BalanceViewControllerID";
    static constexpr const char* kNavigationControllerID = "BalanceViewNavigationControllerID";
    static constexpr const char* kSegue = "BalanceViewControllerSegue";
    static constexpr const char* kBalanceListSegue = "BalanceListSegue";
    static constexpr const char* kAccountEditSegue = "BalanceViewControllerEdit";
    // The preferred size of the editor and the picker on a tablet.
    static constexpr double kEditorWidth = 540;
    static constexpr double kEditorHeight = 620;
    static constexpr double kTransitionDuration = 0.4;

    BalanceViewController();
    ~BalanceViewController() override;

    const std::shared_ptr<BalanceViewLogic>& viewLogic() const { return viewLogic_; }
    bool isMenuShowed() const { return isMenuShowed_; }
    void setIsMenuShowed(bool showed) override { isMenuShowed_ = showed; }
    double transitionDuration() const { return kTransitionDuration; }

    // Buttons.
    void backButtonClick();
    void cancelButtonClick();
    void addButtonClick();

    // MARK: BalanceViewLogicDelegate

    void openTransactionForEdit() override;
    void openCategoryForSelect() override;
    void openBalanceForSelect() override;
    void beginSearchAnimation() override;
    void endSearchAnimation() override;
    void didStartSearch() override;
    bool animatesSearchLayer() override { return true; }
    void emptyStringSearch() override;

    // MARK: Platform

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;
    std::vector<std::shared_ptr<ui::PreviewAction>> previewActionItems() override;

    std::string className() const override { return kClassName; }

    // The views that stand in for the screen while the search layer moves in and out: pictures
    // of the status-bar strip, the navigation bar, the header (everything above the register)
    // and the register, the backdrop, the dimming layer over the register's picture (a tap on
    // it ends the search) and the bar's shadow line. All null outside a search.
    struct SearchTransitionViews {
        std::shared_ptr<ui::ImageView> statusBar;
        std::shared_ptr<ui::ImageView> navigationBar;
        std::shared_ptr<ui::ImageView> header;
        std::shared_ptr<ui::ImageView> list;
        std::shared_ptr<ui::View> backdrop;
        std::shared_ptr<ui::View> dimming;
        std::shared_ptr<ui::ImageView> shadowLine;
    };
    const SearchTransitionViews& searchTransitionViews() const { return search_; }
    // The header's height measured when the search began.
    double searchHeaderHeight() const { return searchHeaderHeight_; }
    // The status bar's height the search leaves free: 43 points on a phone whose longer side is
    // 812 points or more, else 20.
    static double statusBarHeight();
    static constexpr double kSearchAnimationDuration = 0.25;
    static constexpr double kDimmedListAlpha = 0.4;

private:
    void buildScene();
    void prepareEditor(ui::ViewController& destination);
    // Records in the application whether a tablet's window is a split-screen one.
    void noteSplitScreen();

    std::shared_ptr<BalanceViewLogic> viewLogic_;
    void removeSearchTransitionViews();

    std::vector<std::shared_ptr<ui::PreviewAction>> previewActionItemsArray_;
    SearchTransitionViews search_;
    double searchHeaderHeight_ = 0;
    bool isMenuShowed_ = false;
    ScreenConnections connections_;
};

}  // namespace orv
