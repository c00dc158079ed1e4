#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Object.h"

namespace orv {

// A screen that hands the value the user picked to a block its opener gives it, and keeps the
// last value it handed over (the category transitions look at it).
class PickerProtocol {
public:
    using PickerAction = std::function<void(const fnd::ObjectPtr& picked)>;

    virtual ~PickerProtocol() = default;

    virtual const PickerAction& pickerAction() const = 0;
    virtual void setPickerAction(PickerAction action) = 0;
    virtual fnd::ObjectPtr pickedValue() const = 0;
};

}  // namespace orv
