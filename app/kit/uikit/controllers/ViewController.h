#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace orv {

class ViewController;

// Hears that a screen was dismissed.
class ViewControllerDelegate {
public:
    virtual ~ViewControllerDelegate() = default;
    virtual void viewControllerDidDismiss(ViewController& controller) = 0;
};

// The base of the application's screens: a layout named after the class
// when one is registered, the theme on the navigation bar each time the
// screen comes on screen, the appearance container of its navigation
// controller, the popover look on a tablet, a close button when a tablet
// popover or sheet turns compact, pressure previews when the device has
// them, dimming under the wait view, and one dismissal that knows how the
// screen was shown and reports the screen's user action.
class ViewController : public ui::ViewController,
                       public ControllerAnswering,
                       public ui::PreviewingDelegate {
public:
    // The preferred size of screens on a tablet.
    static constexpr double kPadPreferredWidth = 375;
    static constexpr double kPadPreferredHeight = 562;

    using ui::ViewController::ViewController;
    ~ViewController() override;

    // MARK: state
    bool isViewAppeared() const { return viewAppeared_; }
    bool isPreviewing() const { return previewing_; }
    // A new value redraws the background when the view is loaded.
    void setIsPreviewing(bool previewing);
    bool isCommitFromPreviewing() const { return commitFromPreviewing_; }
    void setIsCommitFromPreviewing(bool commit) { commitFromPreviewing_ = commit; }
    bool needReloadInterface() const { return needReloadInterface_; }
    void setNeedReloadInterface(bool need) { needReloadInterface_ = need; }
    bool needApplyTitleTextAttributesTheme() const { return needApplyTitleTextAttributes_; }
    void setNeedApplyTitleTextAttributesTheme(bool need) { needApplyTitleTextAttributes_ = need; }
    bool popoverMultitasking() const { return popoverMultitasking_; }
    void setPopoverMultitasking(bool multitasking) { popoverMultitasking_ = multitasking; }
    bool isIgnoreAppearance() const { return ignoreAppearance_; }
    void setIgnoreAppearance(bool ignore) { ignoreAppearance_ = ignore; }
    std::shared_ptr<ViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // When set, dismissing pops back to it.
    std::shared_ptr<ui::ViewController> rootViewController() const {
        return rootViewController_.lock();
    }
    void setRootViewController(std::weak_ptr<ui::ViewController> controller) {
        rootViewController_ = std::move(controller);
    }
    // The appearance container class of this screen; none: AppearanceView.
    const std::optional<AppearanceView::Receiver>& classAppearanceView() const {
        return classAppearanceView_;
    }
    void setClassAppearanceView(std::optional<AppearanceView::Receiver> receiver) {
        classAppearanceView_ = std::move(receiver);
    }
    std::shared_ptr<ui::PreviewingContext> previewingContext() const {
        return previewingContext_.lock();
    }

    // MARK: hooks of subclasses
    virtual bool isSupportPreviewing() const { return false; }
    virtual std::shared_ptr<ui::View> sourceViewForPreviewing() { return view(); }
    virtual void configureForSplitScreen() {}

    // MARK: life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) override;
    ui::StatusBarStyle preferredStatusBarStyle() const override;

    // MARK: look
    void applyTheme() override;
    void applyNavigationControllerAppiarance();
    void updateViewBackgroundColor();
    void updateRegisterationForPreviewing();
    void createLeftBarButtonItemIfNeededForHorizontalSizeClass(
        ui::UserInterfaceSizeClass sizeClass);
    // The theme's tint, or the container class's own when one is set.
    cg::Color tintColor() const;
    // Makes a container of `receiver`'s class (AppearanceView when none) the
    // controller's view, with the old view as its only subview.
    static void replaceViewOnAppiarence(const std::optional<AppearanceView::Receiver>& receiver,
                                        ui::ViewController& controller);

    // MARK: previewing (none by default)
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;

    // MARK: wait view
    // Asks for the wait view and dims the screen to 0.6 at once.
    void showWaitViewOfType(int32_t type);
    void hideWaitView();

    // MARK: dismissal
    void dismiss() { dismissAnimated(true); }
    void dismissWithSendUserAction(int32_t userAction);
    void dismissAnimated(bool animated);
    // Pops back to rootViewController when set; else dismisses a screen in a
    // popover or a presented navigation controller (telling the delegate);
    // else pops. The handler hears the action carried out (`sendUserAction`)
    // or abandoned once the way out ended.
    void dismissAnimated(bool animated, bool sendUserAction, int32_t userAction);
    // The platform's dismissal, telling the delegate first when it ends.
    void dismissViewControllerAnimated(bool animated, Completion completion) override;
    void closeButtonClick() override { dismiss(); }

    // MARK: data loading
    // Whether the screen is the selected tab with no statement import shown
    // over it.
    bool canLoadData();
    // canLoadData, and the screen is on top of its navigation stack.
    bool canLoadDataStrong();
    // Removes the lowest controller of the navigation stack that `matches`,
    // without animation.
    void removePreviousViewControllerWhere(
        const std::function<bool(const ui::ViewController&)>& matches);

protected:
    void didInit() override;
    // Runs once after creation: the tablet's preferred size.
    virtual void initialize();

private:
    AppearanceView::Receiver containerClass() const;
    bool navigationControllerWasPresented() const;

    bool viewAppeared_ = false;
    bool previewing_ = false;
    bool commitFromPreviewing_ = false;
    bool needReloadInterface_ = false;
    bool needApplyTitleTextAttributes_ = false;
    bool popoverMultitasking_ = false;
    bool ignoreAppearance_ = false;
    std::weak_ptr<ViewControllerDelegate> delegate_;
    std::weak_ptr<ui::ViewController> rootViewController_;
    std::optional<AppearanceView::Receiver> classAppearanceView_;
    std::weak_ptr<ui::PreviewingContext> previewingContext_;
    fnd::NotificationObserverToken splitScreenObservation_;
};

// The screens of the statement import derive from this marker, which data
// loading of other screens looks for.
class StatementImportScreen : public ViewController {
public:
    using ViewController::ViewController;
};

// A plain one-section list: one row per element of dataArray, each a cell
// dequeued with the identifier "Cell" for subclasses to configure.
class BaseListViewController : public ViewController, public ui::TableViewDataSource {
public:
    static constexpr const char* kCellIdentifier = "Cell";

    using ViewController::ViewController;

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> tableView) { tableView_ = std::move(tableView); }
    const std::vector<std::shared_ptr<fnd::Object>>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<std::shared_ptr<fnd::Object>> data) {
        dataArray_ = std::move(data);
    }
    virtual void loadData() {}

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;

protected:
    // Sets up a dequeued cell for its row; nothing by default.
    virtual void configureCell(ui::TableViewCell& /*cell*/, const ui::IndexPath& /*indexPath*/) {}

private:
    std::weak_ptr<ui::TableView> tableView_;
    std::vector<std::shared_ptr<fnd::Object>> dataArray_;
};

}  // namespace orv
