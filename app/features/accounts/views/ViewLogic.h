#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/storage/LogicObserver.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

namespace ui {
class ViewController;
}

namespace orv {

// The non-visual logic an account screen keeps beside its controller. The screen forwards its
// life cycle here; the base keeps the flags that put loads, table reloads and light refreshes
// off while the screen is not the one the user sees, decides whether loading is allowed at all,
// throttles the light refreshes the ledger sends after computing sums, and reacts to a restored
// backup. Subclasses override the life-cycle operations and call the base first.
//
// Main thread only.
class ViewLogic : public fnd::Object, public LogicObserver {
public:
    static constexpr const char* kClassName = "ViewLogic";
    // The shortest spacing of two light refreshes, in seconds.
    static constexpr double kLiteReloadInterval = 3;

    ViewLogic() = default;
    ~ViewLogic() override;
    ViewLogic(const ViewLogic&) = delete;
    ViewLogic& operator=(const ViewLogic&) = delete;

    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::shared_ptr<ui::ViewController>& controller) {
        viewController_ = controller;
    }

    bool isViewLoaded() const { return isViewLoaded_; }
    bool isLoadInterface() const { return isLoadInterface_; }
    bool needReloadData() const { return needReloadData_; }
    void setNeedReloadData(bool need) { needReloadData_ = need; }
    bool needReloadTable() const { return needReloadTable_; }
    void setNeedReloadTable(bool need) { needReloadTable_ = need; }
    bool needLiteDataReload() const { return needLiteDataReload_; }
    bool startLitePerform() const { return startLitePerform_; }
    const std::optional<fnd::Date>& lastLitePerform() const { return lastLitePerform_; }

    // Life cycle.
    virtual void localize() {}
    virtual void didLoad();
    virtual void willAppear() {}
    virtual void didAppear();
    virtual void didDisappear() {}
    virtual void willChangeInterfaceOrientation() {}
    virtual void didChangeInterfaceOrientation() {}
    virtual void loadInterface();
    virtual void processChangeProfile() {}
    virtual void clearTargets();
    virtual void liteDataReload();
    virtual void applyTheme() {}

    // Whether the screen may load now: it is the selected tab's screen (or, for the register
    // on a split screen, the one presented over the window) and the statement-import list is
    // not in front of it.
    bool canLoadData() const;

    // The light refresh the ledger's logic objects send after computing sums: at most one every
    // three seconds, the rest folded into one delayed refresh; recorded for the next appearance
    // while another tab is selected.
    void liteSelectorPerformLogic() override;
    bool respondsTo(std::string_view selector) const override;

    std::string className() const override { return kClassName; }

private:
    bool isSelectedTab() const;

    std::weak_ptr<ui::ViewController> viewController_;
    fnd::NotificationObserverToken backupObserver_;
    bool isViewLoaded_ = false;
    bool isLoadInterface_ = false;
    bool needReloadData_ = false;
    bool needReloadTable_ = false;
    bool needLiteDataReload_ = false;
    bool startLitePerform_ = false;
    std::optional<fnd::Date> lastLitePerform_;
};

}  // namespace orv
