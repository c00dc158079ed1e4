#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class NavigationController;
}

namespace orv {

class OVPopoverPresentationSourceData;

// The base of the objects that drive a flow of several screens: they make
// the flow's screens and view models, push or present them, react to what
// the screens report and end the flow. A coordinator that starts a sub-flow
// keeps the child coordinator in its list of children until the child
// reports its end; the list is what keeps a running child alive.
//
// Every coordinator has its own start, so start is pure here: a coordinator
// without one does not compile.
class OVCoordinator {
public:
    OVCoordinator() = default;
    virtual ~OVCoordinator();
    OVCoordinator(const OVCoordinator&) = delete;
    OVCoordinator& operator=(const OVCoordinator&) = delete;

    virtual void start() = 0;
    // Called when the flow ends; nothing by default.
    virtual void finish() {}

    // Appends the child, also when it is a child already.
    void addChildCoordinator(std::shared_ptr<OVCoordinator> coordinator);
    // Removes the first entry that is `coordinator`; a coordinator that is
    // not a child changes nothing (a debug message says so).
    void removeChildCoordinator(const std::shared_ptr<OVCoordinator>& coordinator);
    void removeAllChildCoordinators();
    // The running children in the order they were added: a copy, which
    // later changes of the list leave alone.
    std::vector<std::shared_ptr<OVCoordinator>> childCoordinators() const {
        return childCoordinators_;
    }

    // The coordinator's class and address, for messages.
    virtual std::string description() const;

private:
    std::vector<std::shared_ptr<OVCoordinator>> childCoordinators_;
};

// What the coordinators that work inside a navigation controller offer.
// A presentation style is a convention of the flows: 0 pushes the flow's
// first screen onto the navigation controller, 1 presents it from there.
class CoordinatorProtocol {
public:
    virtual ~CoordinatorProtocol() = default;
    virtual void start() = 0;
    virtual void startWithPresentationStyle(int64_t /*style*/) {}
};

// The base of the coordinators that push into, or present from, a given
// navigation controller. Its start does nothing; flows that offer
// presentation styles call startWithPresentationStyle from theirs with
// their default style.
class BaseCoordinatorImpl : public OVCoordinator, public CoordinatorProtocol {
public:
    static constexpr int64_t kPresentationStylePush = 0;
    static constexpr int64_t kPresentationStyleModal = 1;

    explicit BaseCoordinatorImpl(std::shared_ptr<ui::NavigationController> navigationController);
    ~BaseCoordinatorImpl() override;

    void start() override {}
    void startWithPresentationStyle(int64_t /*style*/) override {}

    const std::shared_ptr<ui::NavigationController>& navigationController() const {
        return navigationController_;
    }
    void setNavigationController(std::shared_ptr<ui::NavigationController> controller);
    // On a tablet, where a flow shown as a popover points; none otherwise.
    const std::shared_ptr<OVPopoverPresentationSourceData>& popoverPresentationData() const {
        return popoverPresentationData_;
    }
    void setPopoverPresentationData(std::shared_ptr<OVPopoverPresentationSourceData> data);

private:
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<OVPopoverPresentationSourceData> popoverPresentationData_;
};

}  // namespace orv
