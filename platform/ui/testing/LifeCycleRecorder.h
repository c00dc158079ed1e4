#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace ui::testing {

// A shared list of life-cycle events, "<name>.<event>", in order.
using EventLog = std::shared_ptr<std::vector<std::string>>;

inline EventLog makeEventLog() {
    return std::make_shared<std::vector<std::string>>();
}

// A controller that writes its life-cycle calls into an event log:
// viewDidLoad, viewWillAppear, viewDidAppear, viewWillDisappear,
// viewDidDisappear, willMoveToParent / didMoveToParent (with "(nil)" when
// leaving), traitCollectionDidChange and, when asked, the layout calls
// (viewWillLayoutSubviews, viewDidLayoutSubviews).
class RecordingViewController : public ViewController {
public:
    RecordingViewController(std::string name, EventLog log, bool recordsLayout = false)
        : name_(std::move(name)), log_(std::move(log)), recordsLayout_(recordsLayout) {}

    const std::string& name() const { return name_; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void willMoveToParentViewController(ViewController* parent) override;
    void didMoveToParentViewController(ViewController* parent) override;
    void traitCollectionDidChange(const std::optional<TraitCollection>& previous) override;
    void didReceiveMemoryWarning() override;

private:
    void note(const std::string& event) { log_->push_back(name_ + "." + event); }

    std::string name_;
    EventLog log_;
    bool recordsLayout_;
};

// The same for a navigation controller, which also records its delegate's
// show calls as "<name>.willShow <controller>" and "<name>.didShow
// <controller>" (it is its own delegate).
class RecordingNavigationController : public NavigationController,
                                      public NavigationControllerDelegate {
public:
    RecordingNavigationController(std::string name, EventLog log,
                                  std::shared_ptr<ViewController> root)
        : NavigationController(std::move(root)), name_(std::move(name)), log_(std::move(log)) {}

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void navigationControllerWillShowViewController(NavigationController& navigation,
                                                    ViewController& controller,
                                                    bool animated) override;
    void navigationControllerDidShowViewController(NavigationController& navigation,
                                                   ViewController& controller,
                                                   bool animated) override;

protected:
    void didInit() override;

private:
    void note(const std::string& event) { log_->push_back(name_ + "." + event); }

    std::string name_;
    EventLog log_;
};

// The name a recorder goes by (its class name otherwise).
std::string recordedName(const ViewController& controller);

}  // namespace ui::testing
