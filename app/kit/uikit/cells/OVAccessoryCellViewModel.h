#pragma once

#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

// A row with title, subtitle and an accessory button. The button's action
// handler is read-only and nothing in this class sets it: subclasses that
// act on the button carry their own handler.
class OVAccessoryCellViewModel : public OVViewModel,
                                 public virtual OVCellViewModelProtocol,
                                 public OVTitlePresentable,
                                 public OVSubtitlePresentable,
                                 public virtual OVButtonPresentable {
public:
    std::string title() const override { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::string subtitle() const override { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
    std::string buttonTitle() const override { return buttonTitle_; }
    void setButtonTitle(std::string title) { buttonTitle_ = std::move(title); }
    cg::ImagePtr buttonImage() const override { return buttonImage_; }
    void setButtonImage(cg::ImagePtr image) { buttonImage_ = std::move(image); }
    const ActionHandler& buttonActionHandler() const override { return buttonActionHandler_; }

private:
    std::string title_;
    std::string subtitle_;
    std::string buttonTitle_;
    cg::ImagePtr buttonImage_;
    ActionHandler buttonActionHandler_;
};

// An accessory row whose button reports where it sits, for a popover.
class OVAccessoryLocationCellViewModel : public OVAccessoryCellViewModel,
                                         public OVButtonLocationPresentable {
public:
    const LocationHandler& buttonActionHandlerWithLocation() const override {
        return locationHandler_;
    }
    void setButtonActionHandlerWithLocation(LocationHandler handler) override {
        locationHandler_ = std::move(handler);
    }

private:
    LocationHandler locationHandler_;
};

}  // namespace orv
