#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

// A row with a switch. The switch's state is an observable box made from
// the initial value; the row has no accessory.
class OVSwitchCellViewModel : public OVSwitchCellViewModelProtocol {
public:
    OVSwitchCellViewModel(std::string title, bool switchOn)
        : title_(std::move(title)), switchOn_(std::make_shared<OVObservable<bool>>(switchOn)) {}

    std::string title() const override { return title_; }
    uint64_t accessoryType() const override { return 0; }
    std::shared_ptr<OVObservable<bool>> switchOn() const override { return switchOn_; }
    const ToggleHandler& switchToggleHandler() const override { return toggleHandler_; }
    void setSwitchToggleHandler(ToggleHandler handler) override {
        toggleHandler_ = std::move(handler);
    }

private:
    std::string title_;
    std::shared_ptr<OVObservable<bool>> switchOn_;
    ToggleHandler toggleHandler_;
};

}  // namespace orv
