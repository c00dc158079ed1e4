#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace orv {

// One button of the tablet's vertical side bar: a picture above an optional
// title. Selected, the title takes the theme's tint and the picture its
// selected form (the normal one when there is none); otherwise the title
// takes the bar shadow colour and the picture its normal form. Without a
// title the picture sits in the middle.
class SideTabBarItem : public ui::Control {
public:
    using ui::Control::Control;

    // The picture's vertical offset from the middle while a title shows.
    static constexpr double kImageOffsetWithTitle = 8;

    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> imageCenterYConstraint() const {
        return imageCenterYConstraint_.lock();
    }

    const cg::ImagePtr& image() const { return image_; }
    void setImage(cg::ImagePtr image);
    const cg::ImagePtr& selectedImage() const { return selectedImage_; }
    void setSelectedImage(cg::ImagePtr image);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    bool hideTitle() const { return hideTitle_; }
    void setHideTitle(bool hide);

    void setSelected(bool selected) override;

protected:
    void didInit() override;

private:
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::LayoutConstraint> imageCenterYConstraint_;
    cg::ImagePtr image_;
    cg::ImagePtr selectedImage_;
    std::string title_;
    bool hideTitle_ = false;
};

}  // namespace orv
