#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/foundation/objects/OVObservable.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/graphics/Image.h"

namespace orv {

class OVPopoverPresentationSourceData;

// What the rows of the newer table screens are configured by. A cell picks
// what it shows from the capabilities its view model has, tested with
// dynamic casts.

// Marker of a row's view model.
class OVCellViewModelProtocol : public virtual OVViewModelProtocol {};

class OVHeaderViewModelProtocol : public virtual OVViewModelProtocol {
public:
    virtual std::string title() const = 0;
};

class OVTableCellViewModelProtocol : public virtual OVCellViewModelProtocol {
public:
    virtual std::string title() const = 0;
    // The platform's accessory kind (0 none, 1 disclosure arrow, ...).
    virtual uint64_t accessoryType() const = 0;
};

class OVSwitchCellViewModelProtocol : public virtual OVTableCellViewModelProtocol {
public:
    using ToggleHandler = std::function<void(bool on)>;
    virtual std::shared_ptr<OVObservable<bool>> switchOn() const = 0;
    virtual const ToggleHandler& switchToggleHandler() const = 0;
    virtual void setSwitchToggleHandler(ToggleHandler handler) = 0;
};

class OVHintPresentable {
public:
    virtual ~OVHintPresentable() = default;
    virtual std::string hint() const = 0;
};

class OVTitlePresentable {
public:
    virtual ~OVTitlePresentable() = default;
    virtual std::string title() const = 0;
};

class OVSubtitlePresentable {
public:
    virtual ~OVSubtitlePresentable() = default;
    virtual std::string subtitle() const = 0;
};

class OVButtonPresentable {
public:
    using ActionHandler = std::function<void()>;
    virtual ~OVButtonPresentable() = default;
    virtual std::string buttonTitle() const = 0;
    virtual cg::ImagePtr buttonImage() const = 0;
    virtual const ActionHandler& buttonActionHandler() const = 0;
};

class OVButtonLocationPresentable : public virtual OVButtonPresentable {
public:
    using LocationHandler =
        std::function<void(const std::shared_ptr<OVPopoverPresentationSourceData>& source)>;
    virtual const LocationHandler& buttonActionHandlerWithLocation() const = 0;
    virtual void setButtonActionHandlerWithLocation(LocationHandler handler) = 0;
};

}  // namespace orv
