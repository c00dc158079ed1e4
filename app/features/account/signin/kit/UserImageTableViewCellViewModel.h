#pragma once

#include <memory>

#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "platform/graphics/Image.h"

namespace orv {

// The avatar row's model: the user's picture, or none.
class UserImageTableViewCellViewModel : public OVCellViewModel {
public:
    const std::shared_ptr<const cg::Image>& avatarImage() const { return avatarImage_; }
    void setAvatarImage(std::shared_ptr<const cg::Image> image) { avatarImage_ = std::move(image); }

private:
    std::shared_ptr<const cg::Image> avatarImage_;
};

}  // namespace orv
