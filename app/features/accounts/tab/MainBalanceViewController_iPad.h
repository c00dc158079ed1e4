#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/accounts/register/BalanceViewLogicDelegate.h"
#include "app/features/accounts/tab/MainBalanceViewLogicDelegate.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/graphics/InterfaceOrientation.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/PopoverPresentationController.h"

namespace ui {
class BarButtonItem;
class ImageView;
class Label;
class LayoutConstraint;
class NavigationController;
class NavigationControllerDelegate;
class TabBarItem;
class TableView;
class View;
}  // namespace ui

namespace orv {

class Balance;
class BalanceViewController;
class BalanceViewLogic;
class MainBalanceViewLogic;

// The root screen of the accounts tab on a tablet: the list of accounts on the left, run by the
// same logic as on a phone, and the register of the selected account on the right, run by a
// register logic that lives in this screen. Where the phone pushes screens this one presents
// popovers over a faded screen (the account editor, the online-banking connect screen, the
// statement import and its help, the new-transaction screens, and the register's editor and
// pickers), and it moves the register's search in and out over pictures of the pane. On a
// split screen the right pane hides and a register opens as a popover from its row.
//
// Its popovers live in MainBalanceViewController_iPadPopovers.cpp, the search animation in
// MainBalanceViewController_iPadSearch.cpp.
class MainBalanceViewController_iPad : public ViewController,
                                       public MainBalanceViewLogicDelegate,
                                       public BalanceViewLogicDelegate,
                                       public ViewControllerDelegate,
                                       public TransactionViewControllerDelegate,
                                       public ui::PopoverPresentationControllerDelegate,
                                       public MainBalanceScreen,
                                       public ApplicationDidBecomeActiveObserving {
public:
    static constexpr const char* kClassName = "MainBalanceViewController_iPad";
    static constexpr int64_t kAccountsTabIndex = 1;
    static constexpr const char* kBadgeValue = "1";
    static constexpr double kOnlineBankingDelay = 0.3;
    // Where the line between the panes sits (the constant of centerLineContraint, which keeps
    // the screen's centre that far from the line: the list is half the width less it).
    static constexpr double kPortraitCenterLine = -2;
    static constexpr double kLandscapeCenterLine = -130;
    static constexpr double kLargeLandscapeCenterLine = -37;
    // The alpha of the register pane while a mode takes its touches.
    static constexpr double kDisabledPaneAlpha = 0.5;
    static constexpr double kPopoverWidth = 375;
    static constexpr double kPopoverHeight = 562;
    static constexpr int32_t kAssetTransactionType = 4;
    static constexpr int32_t kLiabilityTransactionType = 6;
    static constexpr int32_t kStatementImportAction = 6;
    // Registry identifiers of the popovers' contents.
    static constexpr const char* kAccountEditorID = "BalanceEditViewController";
    static constexpr const char* kTransactionEditorID = "TransactionViewController";
    static constexpr const char* kAddTransactionID = "TodayAddTransactionViewController";
    static constexpr const char* kCategoryPickerID = "CategoryCollectionView";
    static constexpr const char* kAccountPickerID = "BalanceListViewController";
    static constexpr const char* kRegisterNavigationID = "BalanceViewNavigationControllerID";
    // The search animation.
    static constexpr double kSearchAnimationDuration = 0.25;
    static constexpr double kSearchDimmedAlpha = 0.5;
    static constexpr double kSearchTableSnapshotAlpha = 0.4;

    // The bar's arrangement.
    enum class BarMode { Normal, Edit, Import };

    // The views that stand for the screen while the register searches: shades over the list
    // pane, the navigation bar and the tab bar (a tap on any ends the search), pictures of the
    // register's date range and of its table inside the search view, and the bar's shadow
    // line. The screen exists once, so this state is the screen's.
    struct SearchAnimationViews {
        std::shared_ptr<ui::View> listShade;
        std::shared_ptr<ui::View> barShade;
        std::shared_ptr<ui::View> tabShade;
        std::shared_ptr<ui::ImageView> dateSnapshot;
        std::shared_ptr<ui::ImageView> tableSnapshot;
        std::shared_ptr<ui::ImageView> shadowLine;
        float duration = 0;
    };

    MainBalanceViewController_iPad();
    ~MainBalanceViewController_iPad() override;

    // The centre line's constant for a screen `width` wide.
    static double centerLineConstant(bool splitScreen, bool landscape, bool largePad, double width);

    const std::shared_ptr<MainBalanceViewLogic>& viewLogic() const { return viewLogic_; }
    const std::shared_ptr<BalanceViewLogic>& detailViewLogic() const { return detailViewLogic_; }
    const std::shared_ptr<ui::View>& leftView() const { return leftView_; }
    const std::shared_ptr<ui::View>& dataView() const { return dataView_; }
    const std::shared_ptr<ui::View>& rightView() const { return rightView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    const std::shared_ptr<ui::LayoutConstraint>& centerLineContraint() const {
        return centerLineContraint_;
    }
    BarMode barMode() const { return barMode_; }
    bool isLoadded() const { return isLoadded_; }
    bool reloadedProfile() const { return reloadedProfile_; }
    const std::shared_ptr<Balance>& ofxBalance() const { return ofxBalance_; }
    const std::optional<std::string>& ofxfFileName() const { return ofxfFileName_; }
    const SearchAnimationViews& searchAnimationViews() const { return search_; }

    // The bar items.
    const std::shared_ptr<ui::BarButtonItem>& editBarButtonItem() const { return editItem_; }
    const std::shared_ptr<ui::BarButtonItem>& doneBarButtonItem() const { return doneItem_; }
    const std::shared_ptr<ui::BarButtonItem>& ofxBarButtonItem() const { return ofxItem_; }
    const std::shared_ptr<ui::BarButtonItem>& searchBarButtonItem() const { return searchItem_; }
    const std::shared_ptr<ui::BarButtonItem>& addTransactionBarButtonItem() const {
        return addTransactionItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& leftBarButtonItem() const { return leftSpacer_; }
    const std::shared_ptr<ui::BarButtonItem>& rightBarButtonItem() const { return rightSpacer_; }

    // The popovers last presented of each kind (kept after they closed until replaced).
    const std::shared_ptr<ui::NavigationController>& editNavigationController() const {
        return editNavigationController_;
    }
    const std::shared_ptr<ui::NavigationController>& transactionNavigationController() const {
        return transactionNavigationController_;
    }
    const std::shared_ptr<ui::ViewController>& ofxBalanceNavController() const {
        return ofxBalanceNavController_;
    }
    const std::shared_ptr<ui::ViewController>& infoViewController() const {
        return infoViewController_;
    }
    const std::shared_ptr<BalanceViewController>& balanceControllerForSplit() const {
        return balanceControllerForSplit_;
    }

    // MARK: Bar buttons and modes

    void configureNavigationItem();
    void editButtonClick();
    void doneButtonClick();
    void addButtonClick();
    void ofxButtonClick();
    void doneOfxMode();
    void ofxInfoButtonClick();
    void addTransactionButtonClick();

    // Runs once per opened profile: binds both logics and loads.
    void initialViewLoad();

    // MARK: Panes

    void reloadConstraintsForOrientation(cg::InterfaceOrientation orientation);
    void reloadViewForInterfaceOrientation(cg::InterfaceOrientation orientation);
    void showTransactionView();
    void openBalance(const std::shared_ptr<Balance>& account, bool closeSearchIfNeed);
    void openBalanceOnSplitScreen();
    void setRighViewEnabled(bool enabled);
    void checkRightViewAlpha(bool faded);
    void closeOfxAnimation();
    // The base fade, then the register pane's alpha rule.
    void setFadeView(bool fade);
    void configureForSplitScreen() override;

    // MARK: Popovers

    void openBalancePopoverForBalance(const std::shared_ptr<Balance>& account, bool isNew,
                                      const std::shared_ptr<ui::View>& view,
                                      ui::PopoverArrowDirection arrows);
    void addBalance(const std::shared_ptr<Balance>& account);
    void selectBalanceForEdit();
    void addOnlineAccountsAfterCheckAvailability();
    void addTransaction();
    void addTransactionByAssetsLiabilities();
    // The end of a statement import presented by this screen.
    void endStatementImport(bool imported);
    fnd::Rect addBalanceCustomViewFrame();
    fnd::Rect ofxInfoCustomFrame();
    fnd::Rect addTransactionCustomFrame();

    // MARK: Entry points

    void openEditViewControllerForBalance(const std::shared_ptr<Balance>& account,
                                          bool isEditing) override;
    void openEditViewControllerForBalance(const fnd::ObjectPtr& account, bool isEditing) override;
    void loadImportFile(const std::string& path) override;
    void applicationDidBecomeActive() override;

    // MARK: MainBalanceViewLogicDelegate

    void selectBalanceForOfx(const std::shared_ptr<Balance>& account) override;
    bool canDeselectBalance() override { return true; }
    std::shared_ptr<cg::Image> createBackgroundChartView() override;
    std::shared_ptr<ui::ViewController> rootChartViewController() override;
    void addOnlineAccounts() override;
    void showBalanceTransactions(const std::shared_ptr<Balance>& account) override;
    void dataDidChanged() override;
    void loadBalanceData() override;
    void setEditState() override { editButtonClick(); }
    void setEditButtonEnabled(bool enabled) override;
    std::shared_ptr<ui::BarButtonItem> addBarButtonItem() override { return addItem_; }
    void balanceCountChange(int64_t count) override;

    // MARK: BalanceViewLogicDelegate

    void beginSearchAnimation() override;
    void endSearchAnimation() override;
    void didStartSearch() override;
    void emptyStringSearch() override;
    bool canStartSearch() override { return true; }
    bool animatesSearchLayer() override { return true; }
    void openTransactionForEdit() override;
    void openCategoryForSelect() override;
    void openBalanceForSelect() override;
    void removeTargetTransactionLogic() override;
    void addTargetTransactionLogic() override;
    void profileDidChanged() override;
    // A tap on a shade: the register's search ends.
    void closeSearchTap();

    // MARK: ViewControllerDelegate and the popovers' delegate

    void viewControllerDidDismiss(ViewController& controller) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;
    void presentationControllerWillPresentWithAdaptiveStyle(
        ui::PresentationController& controller, ui::ModalPresentationStyle style,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void popoverPresentationControllerWillRepositionPopoverToRect(
        ui::PopoverPresentationController& controller, fnd::Rect& rect,
        std::shared_ptr<ui::View>& view) override;

    // MARK: The new transactions' editor
    // It closes the popover it stands in, which ends the fade.

    void transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override;
    void transactionViewControllerDidCancel(ui::ViewController& editor) override;
    bool answersDidCancel() const override { return true; }
    // Whatever this screen presented goes, and the fade with it.
    void dismissViewControllerAnimated(bool animated, Completion completion) override;

    // MARK: Badges

    void updateTabbarImages();
    void updateTabbarBadges();
    void updateBadges();

    // MARK: Platform

    void awakeFromNib() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    std::string className() const override { return kClassName; }

private:
    std::shared_ptr<MainBalanceViewController_iPad> me();
    std::shared_ptr<ui::TabBarItem> tabItem();
    bool splitScreen() const;
    bool rightToLeft() const;
    cg::InterfaceOrientation currentOrientation() const;
    void makeBarItems();
    void localizeScreen();
    void onBadgeManagerChange();
    // The list pane's size changed: both logics are told and the panes placed again.
    void listPaneDidResize();
    // The account at the list's selected row (none, or a hidden one: none).
    std::shared_ptr<Balance> selectedVisibleAccount() const;
    // The list's cell at `path` when it shows, for anchoring a popover.
    std::shared_ptr<ui::View> listCellAt(const std::optional<ui::IndexPath>& path) const;
    // Presents `presented` as a popover of this screen: its style, arrows, source (the list
    // pane when `source` does not show), the themed background and this screen as its
    // delegate unless `delegate` is given.
    void presentAsPopover(const std::shared_ptr<ui::ViewController>& presented,
                          std::shared_ptr<ui::View> source, fnd::Rect rect,
                          ui::PopoverArrowDirection arrows,
                          std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate = {},
                          std::function<void()> completion = {});
    std::shared_ptr<ui::NavigationController> wrapInNavigationController(
        const std::shared_ptr<ui::ViewController>& top);
    // A bar item's frame in its superview shifted by `shift` (the popover anchors).
    fnd::Rect shiftedItemFrame(const std::shared_ptr<ui::BarButtonItem>& item, double shift) const;
    bool isAmongRightItems(const std::shared_ptr<ui::BarButtonItem>& item) const;
    // The register's selected cell, or the list pane when it does not show.
    std::shared_ptr<ui::View> selectedRegisterCell() const;
    void removeSearchAnimationViews();
    // The end of the way back: the register returns, the search's views go.
    void finishSearchAnimation(const std::shared_ptr<ui::View>& container);
    std::shared_ptr<ui::View> makeShade(const std::shared_ptr<ui::View>& parent,
                                        const char* identifier);

    std::shared_ptr<MainBalanceViewLogic> viewLogic_;
    std::shared_ptr<BalanceViewLogic> detailViewLogic_;
    std::shared_ptr<ui::View> leftView_;
    std::shared_ptr<ui::View> centerLine_;
    std::shared_ptr<ui::View> dataView_;
    std::shared_ptr<ui::View> rightView_;
    std::shared_ptr<ui::View> searchView_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::Label> pieChartTitleLabel_;
    std::shared_ptr<ui::LayoutConstraint> centerLineContraint_;
    std::shared_ptr<ui::BarButtonItem> editItem_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
    std::shared_ptr<ui::BarButtonItem> addItem_;
    std::shared_ptr<ui::BarButtonItem> ofxItem_;
    std::shared_ptr<ui::BarButtonItem> searchItem_;
    std::shared_ptr<ui::BarButtonItem> addTransactionItem_;
    std::shared_ptr<ui::BarButtonItem> leftSpacer_;
    std::shared_ptr<ui::BarButtonItem> rightSpacer_;
    std::shared_ptr<ui::NavigationController> editNavigationController_;
    std::shared_ptr<ui::NavigationController> transactionNavigationController_;
    std::shared_ptr<ui::ViewController> ofxBalanceNavController_;
    std::shared_ptr<ui::ViewController> infoViewController_;
    std::shared_ptr<BalanceViewController> balanceControllerForSplit_;
    std::shared_ptr<ui::NavigationControllerDelegate> navControllerDelegate_;
    std::shared_ptr<Balance> ofxBalance_;
    std::optional<std::string> ofxfFileName_;
    fnd::Rect listPaneBounds_;
    SearchAnimationViews search_;
    BarMode barMode_ = BarMode::Normal;
    bool isLoadded_ = false;
    bool awoken_ = false;
    bool reloadedProfile_ = false;
    ScreenConnections tabConnections_;
    ScreenConnections connections_;
};

}  // namespace orv
