#pragma once

// A two-factor entry's row: its title and a state the row follows (0 locked, 1 on, 2 off).

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/foundation/objects/OVObservable.h"
#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

class OVMFASettingsCellViewModel : public OVTableCellViewModelProtocol {
public:
    static constexpr uint64_t kStateLocked = 0;
    static constexpr uint64_t kStateEnabled = 1;
    static constexpr uint64_t kStateDisabled = 2;

    OVMFASettingsCellViewModel(std::string title, uint64_t state)
        : title_(std::move(title)), state_(std::make_shared<OVObservable<uint64_t>>(state)) {}

    std::string title() const override { return title_; }
    // The disclosure indicator.
    uint64_t accessoryType() const override { return 1; }
    const std::shared_ptr<OVObservable<uint64_t>>& state() const { return state_; }

private:
    std::string title_;
    std::shared_ptr<OVObservable<uint64_t>> state_;
};

}  // namespace orv
