#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/tab/MainBalanceViewLogicDelegate.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"

namespace ui {
class BarButtonItem;
class LayoutConstraint;
class TableView;
class View;
}  // namespace ui

namespace orv {

class Balance;
class BalanceWidgetDetailView;
class MainBalanceViewLogic;
class XYPieChart;

// The root screen of the accounts tab on a phone. The list, its data and its modes belong to
// the logic (`viewLogic`); this screen owns what lies around it: the bar in its three modes
// (normal, edit, statement-import selection), the tab item with its banking badge, every way
// out (the register, the account editor, the statement import, the online-banking screens,
// the transaction editor), the previews of a register, the blurred picture behind the report,
// and the entry points of the application delegate (opening an account, a statement file,
// the online-banking connect flow).
class MainBalanceViewController : public ViewController,
                                  public MainBalanceViewLogicDelegate,
                                  public BalanceViewControllerPreviewActionDelegate,
                                  public ViewControllerDelegate,
                                  public MainBalanceScreen,
                                  public ApplicationDidBecomeActiveObserving {
public:
    static constexpr const char* kClassName = "MainBalanceViewController";
    static constexpr int64_t kAccountsTabIndex = 1;
    static constexpr const char* kBadgeValue = "1";
    static constexpr double kOnlineBankingDelay = 0.3;
    static constexpr double kHeaderHeight = 80;
    // Segues.
    static constexpr const char* kAddSegue = "BalanceViewControllerAdd";
    static constexpr const char* kEditSegue = "BalanceViewControllerEdit";
    static constexpr const char* kRegisterSegue = "BalanceViewControllerSegue";
    static constexpr const char* kOfxSegue = "OfxViewControllerSegue";
    static constexpr const char* kOfxHelpSegue = "OfxHelpViewControllerSegue";
    static constexpr const char* kConnectSegue = "OBConnectSegue";
    static constexpr const char* kBankListSegue = "BankListSegue";
    // The statement-import screen's type for this screen.
    static constexpr int32_t kOfxControllerType = 3;
    // The editor opened from a preview of an account that is not a cash account.
    static constexpr double kEditorWidth = 540;
    static constexpr double kEditorHeight = 620;
    static constexpr int32_t kAssetTransactionType = 4;
    static constexpr int32_t kLiabilityTransactionType = 6;

    enum class BarMode { Normal, Edit, Import };

    MainBalanceViewController();
    ~MainBalanceViewController() override;

    const std::shared_ptr<MainBalanceViewLogic>& viewLogic() const { return viewLogic_; }
    const std::shared_ptr<ui::BarButtonItem>& ofxBarButtonItem() const { return ofxBarButtonItem_; }
    const std::shared_ptr<Balance>& ofxBalance() const { return ofxBalance_; }
    const std::optional<std::string>& ofxfFileName() const { return ofxfFileName_; }
    bool isLoadded() const { return isLoadded_; }
    BarMode barMode() const { return barMode_; }
    std::shared_ptr<ui::TableView> tableView() const;

    // Bar buttons.
    void editButtonClick();
    void doneButtonClick();
    void addButtonClick();
    void ofxButtonClick();
    void ofxInfoButtonClick();
    void doneOfxMode();

    // Runs once per opened profile: binds the logic and loads.
    void initialViewLoad();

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
    void setEditState() override { editButtonClick(); }
    void setEditButtonEnabled(bool enabled) override;
    std::shared_ptr<ui::BarButtonItem> addBarButtonItem() override;

    // MARK: Tab item and badges

    void updateTabbarImages();
    void updateTabbarBadges();
    void updateBadges();

    // MARK: Previews and their actions

    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::View> sourceViewForPreviewing() override;
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;
    void handleAddTransactionActionForBalance(const std::shared_ptr<Balance>& account) override;
    void handleEditActionForBalance(const std::shared_ptr<Balance>& account) override;
    void handleImportActionForBalance(const std::shared_ptr<Balance>& account) override;
    void viewControllerDidDismiss(ViewController&) override {}

    // MARK: Platform

    // The set-up when the screen is made (the tab item, observers); its registration with the
    // application delegate.
    void awakeFromNib() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    std::string className() const override { return kClassName; }

private:
    void setBarMode(BarMode mode);
    void localizeBar();
    void onBadgeManagerChange();
    std::shared_ptr<ui::TabBarItem> tabItem();
    std::shared_ptr<MainBalanceViewController> me();

    std::shared_ptr<MainBalanceViewLogic> viewLogic_;
    std::shared_ptr<ui::BarButtonItem> ofxBarButtonItem_;
    std::shared_ptr<Balance> ofxBalance_;
    std::optional<std::string> ofxfFileName_;
    bool isLoadded_ = false;
    bool awoken_ = false;
    BarMode barMode_ = BarMode::Normal;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> widgetView_;
    std::shared_ptr<BalanceWidgetDetailView> detailView_;
    std::shared_ptr<XYPieChart> pieChart_;
    std::shared_ptr<ui::View> pieChartSubstrate_;
    std::shared_ptr<ui::LayoutConstraint> widgetConstraint_;
    std::shared_ptr<ui::LayoutConstraint> tableConstraint_;
    // Observers made when the screen is made (tab item) and when its view loads (the list).
    ScreenConnections tabConnections_;
    ScreenConnections connections_;
};

}  // namespace orv
