#pragma once

#include <functional>
#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImagePickerController.h"

namespace ui {
class Button;
class LayoutConstraint;
class ViewController;
}  // namespace ui

namespace orv {

// The editor's menu row: five buttons that add a note, a picture, a check number, a payee or a
// class. The picture button runs the picking flow itself (photo library permission, the choice
// of source, the camera permission, the application's one image picker) and hands each picked
// picture to `returnAddImageHandler`; the editor wires the other four.
//
// The flow restarts by itself once a process after the first answer to the library prompt and
// once after the first camera grant at its prompt; later answers only close the prompt.
class AttachmentMenuCell : public BaseTableCell, public ui::ImagePickerControllerDelegate {
public:
    static constexpr const char* kClassName = "AttachmentMenuCell";
    // Horizontal offsets of the buttons' centres from the row's centre (positive: to the left).
    static constexpr double kImageButtonOffset = 64;
    static constexpr double kOffsetsWithImage[4] = {128, 0, -64, -128};
    static constexpr double kOffsetsWithoutImage[4] = {96, 32, -32, -96};
    // A button whose row is not shown yet draws in the tint colour at this alpha.
    static constexpr double kEnabledAlpha = 0.4;

    using ImageHandler = std::function<void(const cg::ImagePtr& image)>;
    using BaseTableCell::BaseTableCell;

    // Registers the class and its layout.
    static void registerLayout();
    // The two once-a-process restarts become available again (tests only).
    static void resetPromptFlags();

    std::shared_ptr<ui::Button> descriptionButton() const { return descriptionButton_.lock(); }
    std::shared_ptr<ui::Button> imageButton() const { return imageButton_.lock(); }
    std::shared_ptr<ui::Button> checkNumberButton() const { return checkNumberButton_.lock(); }
    std::shared_ptr<ui::Button> payeeButton() const { return payeeButton_.lock(); }
    std::shared_ptr<ui::Button> classButton() const { return classButton_.lock(); }
    const std::shared_ptr<ui::LayoutConstraint>& descriptionButtonCenterXConstraint() const {
        return descriptionButtonCenterXConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& imageButtonCenterXConstraint() const {
        return imageButtonCenterXConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& checkNumberButtonCenterXConstraint() const {
        return checkNumberButtonCenterXConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& payeeButtonCenterXConstraint() const {
        return payeeButtonCenterXConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& classButtonCenterXConstraint() const {
        return classButtonCenterXConstraint_;
    }
    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(std::weak_ptr<ui::ViewController> controller) {
        viewController_ = std::move(controller);
    }
    const ImageHandler& returnAddImageHandler() const { return returnAddImageHandler_; }
    void setReturnAddImageHandler(ImageHandler handler) {
        returnAddImageHandler_ = std::move(handler);
    }

    // Shows or hides the picture button and spreads the other four accordingly.
    void setShowImageButton(bool show);
    // YES: the button draws in the tint colour at kEnabledAlpha (its row can still be added);
    // NO: in the tint colour itself.
    void setEnable(bool enable, const std::shared_ptr<ui::Button>& button);

    void addImageTap();
    void showImagePicker();
    void showImagePickerWithSourceType(ui::ImagePickerControllerSourceType sourceType);

    void imagePickerControllerDidFinishPickingMediaWithInfo(
        ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    void awakeFromNib() override;
    std::string className() const override { return kClassName; }

private:
    friend struct AttachmentMenuCellLayout;

    void presentAccessAlert(const char* titleKey, const char* messageKey);
    std::shared_ptr<AttachmentMenuCell> selfPointer();

    std::weak_ptr<ui::Button> descriptionButton_;
    std::weak_ptr<ui::Button> imageButton_;
    std::weak_ptr<ui::Button> checkNumberButton_;
    std::weak_ptr<ui::Button> payeeButton_;
    std::weak_ptr<ui::Button> classButton_;
    std::shared_ptr<ui::LayoutConstraint> descriptionButtonCenterXConstraint_;
    std::shared_ptr<ui::LayoutConstraint> imageButtonCenterXConstraint_;
    std::shared_ptr<ui::LayoutConstraint> checkNumberButtonCenterXConstraint_;
    std::shared_ptr<ui::LayoutConstraint> payeeButtonCenterXConstraint_;
    std::shared_ptr<ui::LayoutConstraint> classButtonCenterXConstraint_;
    std::weak_ptr<ui::ViewController> viewController_;
    ImageHandler returnAddImageHandler_;
};

}  // namespace orv
