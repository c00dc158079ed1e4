#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cg {
class Image;
}

namespace ui {
class Button;
class ImageView;
}  // namespace ui

namespace orv {

// The header of a reference item's editor: its icon on the left (a tap asks for another one)
// and its name in a text field beside it, with a hairline under both. Standard icons are
// templates drawn in the tint colour; custom pictures keep their colours and are rounded.
//
// The return-string handler hears the text the field would hold after every change (typing,
// deleting, pasting, clearing); it is not called when the text is set by code. Main thread.
class GuideEditView : public ui::View, public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "GuideEditView";
    static constexpr double kIconSide = 44;

    using ImageClickHandler = std::function<void()>;
    using ReturnStringHandler = std::function<void(const std::string& text)>;

    using ui::View::View;

    // Registers the class and the layout "GuideEditView" (once).
    static void registerLayout();

    std::shared_ptr<ui::TextField> nameField() const { return nameField_.lock(); }
    std::shared_ptr<ui::Button> imageButton() const { return imageButton_.lock(); }
    std::shared_ptr<ui::View> separatorView() const { return separator_.lock(); }
    bool isStandardImage() const { return isStandard_; }

    void setImage(const std::shared_ptr<const cg::Image>& image, bool isStandard);
    void setImageClickHandler(ImageClickHandler handler) { imageClick_ = std::move(handler); }
    void setReturnStringHandler(ReturnStringHandler handler) { returnString_ = std::move(handler); }
    const ReturnStringHandler& returnStringHandler() const { return returnString_; }
    // The icon's action: calls the image-click handler when set.
    void imageClick();
    void applyTheme();

    bool textFieldShouldClear(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    std::string className() const override { return kClassName; }

    // Outlets, set by the layout.
    void setNameField(const std::shared_ptr<ui::TextField>& field);
    void setImageButton(const std::shared_ptr<ui::Button>& button);
    void setSeparatorView(const std::shared_ptr<ui::View>& view) { separator_ = view; }

private:
    void textChanged();

    std::weak_ptr<ui::TextField> nameField_;
    std::weak_ptr<ui::Button> imageButton_;
    std::weak_ptr<ui::View> separator_;
    std::shared_ptr<const cg::Image> image_;
    bool isStandard_ = true;
    ImageClickHandler imageClick_;
    ReturnStringHandler returnString_;
};

}  // namespace orv
