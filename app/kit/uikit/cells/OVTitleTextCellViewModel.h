#pragma once

#include <memory>
#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

// A row of a title text with a detail text beside it. Its header title is
// left empty by the initialiser.
class OVTitleTextCellViewModel : public OVViewModel,
                                 public virtual OVCellViewModelProtocol,
                                 public OVHeaderViewModelProtocol {
public:
    OVTitleTextCellViewModel(std::string text, std::string detailText)
        : text_(std::move(text)), detailText_(std::move(detailText)) {}
    static std::shared_ptr<OVTitleTextCellViewModel> newWithText(std::string text,
                                                                 std::string detailText) {
        return std::make_shared<OVTitleTextCellViewModel>(std::move(text), std::move(detailText));
    }

    std::string title() const override { return {}; }
    const std::string& text() const { return text_; }
    const std::string& detailText() const { return detailText_; }

private:
    std::string text_;
    std::string detailText_;
};

}  // namespace orv
