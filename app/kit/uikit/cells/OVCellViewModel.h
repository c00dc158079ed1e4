#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

// The general row: title, subtitle, accessory kind and which separators the
// row draws. Base cells and the title-detail cells render it.
class OVCellViewModel : public OVViewModel, public virtual OVCellViewModelProtocol {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& subtitle() const { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
    uint64_t accessoryType() const { return accessoryType_; }
    void setAccessoryType(uint64_t type) { accessoryType_ = type; }
    bool needShowTopSeparator() const { return needShowTopSeparator_; }
    void setNeedShowTopSeparator(bool show) { needShowTopSeparator_ = show; }
    bool needShowBottomSeparator() const { return needShowBottomSeparator_; }
    void setNeedShowBottomSeparator(bool show) { needShowBottomSeparator_ = show; }

private:
    std::string title_;
    std::string subtitle_;
    uint64_t accessoryType_ = 0;
    bool needShowTopSeparator_ = false;
    bool needShowBottomSeparator_ = false;
};

// A row holding one button with a title.
class OVButtonCellViewModel : public OVCellViewModel {
public:
    const std::string& buttonTitle() const { return buttonTitle_; }
    void setButtonTitle(std::string title) { buttonTitle_ = std::move(title); }

private:
    std::string buttonTitle_;
};

// A row that shows only a spinner (a list's page being loaded).
class OVActivityCellViewModel : public OVViewModel, public virtual OVCellViewModelProtocol {};

}  // namespace orv
