#pragma once

// A plain container: the one content controller it is made with fills its view.

#include <memory>

#include "platform/ui/ViewController.h"

namespace orv {

class OVContainerViewController : public ui::ViewController {
public:
    OVContainerViewController() = default;
    explicit OVContainerViewController(std::shared_ptr<ui::ViewController> contentViewController)
        : contentViewController_(std::move(contentViewController)) {}

    const std::shared_ptr<ui::ViewController>& contentViewController() const {
        return contentViewController_;
    }

    void viewDidLoad() override;

private:
    std::shared_ptr<ui::ViewController> contentViewController_;
};

}  // namespace orv
