#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

// One page of the family-sync introduction: a picture, a title and a text, one above the
// other and centred. Made from the layout "FSAdPageView" (see FamilySyncScreens), which sets
// the outlets and the four constraints; the page places its subviews from their constants:
// the picture `imageTopConstraint` below the page's top and `imageSizeConstraint` on each side,
// the title below it, the text `textTopConstraint` below the title and `textWidthConstraint`
// wider than the page (a negative constant: narrower). A page too short for all of it gives up
// picture first. Once loaded, the title shrinks its font to fit its width.
class FSAdPageView : public ui::View {
public:
    static constexpr const char* kClassName = "FSAdPageView";
    // Between the picture and the title.
    static constexpr double kTitleGap = 16;
    // The smallest share of its font a title may shrink to.
    static constexpr double kTitleMinimumScale = 0.5;

    using ui::View::View;

    // A page from the layout "FSAdPageView".
    static std::shared_ptr<FSAdPageView> loadFromNib();

    void setImage(cg::ImagePtr image);
    void setTitle(const std::string& title);
    void setText(const std::string& text);

    // MARK: outlets (set by the layout)
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> textLabel() const { return textLabel_.lock(); }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    const std::shared_ptr<ui::LayoutConstraint>& imageSizeConstraint() const {
        return imageSizeConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& textTopConstraint() const {
        return textTopConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& imageTopConstraint() const {
        return imageTopConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& textWidthConstraint() const {
        return textWidthConstraint_;
    }
    void setOutlets(std::shared_ptr<ui::Label> title, std::shared_ptr<ui::Label> text,
                    std::shared_ptr<ui::ImageView> image);
    void setConstraints(std::shared_ptr<ui::LayoutConstraint> imageSize,
                        std::shared_ptr<ui::LayoutConstraint> textTop,
                        std::shared_ptr<ui::LayoutConstraint> imageTop,
                        std::shared_ptr<ui::LayoutConstraint> textWidth);

    // The picture's side; sets imageSizeConstraint's constant.
    double imageSize() const;
    void setImageSize(double size);

    void awakeFromNib() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

private:
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> textLabel_;
    std::weak_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::LayoutConstraint> imageSizeConstraint_;
    std::shared_ptr<ui::LayoutConstraint> textTopConstraint_;
    std::shared_ptr<ui::LayoutConstraint> imageTopConstraint_;
    std::shared_ptr<ui::LayoutConstraint> textWidthConstraint_;
};

}  // namespace orv
