#pragma once

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace ui {

// A view that shows a picture, placed by its content mode; a picture in
// template mode is drawn in the view's tint colour, and one marked to flip
// for right-to-left layouts is mirrored when the view lays out right to left.
class ImageView : public View {
public:
    explicit ImageView(const fnd::Rect& frame = {});
    // A view of the picture's size at the origin.
    explicit ImageView(std::shared_ptr<const cg::Image> image);

    const std::shared_ptr<const cg::Image>& image() const { return image_; }
    virtual void setImage(std::shared_ptr<const cg::Image> image);
    const std::shared_ptr<const cg::Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<const cg::Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // The picture shown now (the highlighted one while highlighted, when set).
    std::shared_ptr<const cg::Image> displayedImage() const;
    // Where the picture lands in `bounds` for `mode`.
    static fnd::Rect imageRect(const fnd::Size& imageSize, const fnd::Rect& bounds,
                               ContentMode mode);

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void tintColorDidChange() override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    std::shared_ptr<const cg::Image> image_;
    std::shared_ptr<const cg::Image> highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace ui
