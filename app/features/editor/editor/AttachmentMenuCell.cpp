/*
 * Builds the menu row and runs the picture flow as a chain of methods, any of which may end it
 * early. A tap leads to showImagePicker, which settles the library prompt and the source, then to
 * showImagePickerWithSourceType, which checks access and presents the shared picker; the delegate
 * methods dismiss it and pass the picture on. Prompts are answered later, so their callbacks
 * re-enter these methods through weak pointers, and two flags shared by all cells limit that.
 * Without a view controller set beforehand, neither sheet, alert nor picker appears.
 */
#include "app/features/editor/editor/AttachmentMenuCell.h"

#include <atomic>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/photos/PhotoManager.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

using Source = ui::ImagePickerControllerSourceType;

// Set once the flow has passed the library check; the library prompt's answer restarts the
// flow only while it is clear.
std::atomic<bool>& libraryPromptDone() {
    // A function-local static is created on the first call and shared by the whole process, so one
    // cell's answer counts for the others too.
    static std::atomic<bool> done{false};
    return done;
}

// Set by the first camera grant at its prompt, which restarts the flow on the camera.
std::atomic<bool>& cameraPromptDone() {
    // Nothing in this file sets this flag to true. It goes by reference to
    // PhotoManager::cameraAccess, and being static it outlives any prompt still waiting for an
    // answer.
    static std::atomic<bool> done{false};
    return done;
}

struct MenuButton {
    const char* identifier;
    const char* titleKey;
};

// The order is a contract: build() and awakeFromNib() both use the index, 0 for the note up to 4
// for the class. Reordering the rows here alone would give buttons the wrong identifiers and
// titles.
constexpr MenuButton kButtons[5] = {
    {"menu.note", "AttachmentMenuNote"},   {"menu.image", "AttachmentMenuImage"},
    {"menu.check", "AttachmentMenuCheck"}, {"menu.payee", "AttachmentMenuPayee"},
    {"menu.class", "AttachmentMenuClass"},
};

// Neighbouring centres are 64 apart (128 - 64, or 96 - 32 without the picture button), so a width
// of 60 leaves a gap of 4.
constexpr double kButtonWidth = 60;

}  // namespace

// The cell names this struct as a friend, which lets build() fill its private outlets.
struct AttachmentMenuCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<AttachmentMenuCell>();
        cell->setFrame({0, 0, 320, 50});
        cell->contentView()->setFrame(cell->bounds());
        auto& content = *cell->contentView();
        // Merges the picture button's separate offset into the order of kButtons, giving 128, 64,
        // 0, -64, -128.
        const double offsets[5] = {
            AttachmentMenuCell::kOffsetsWithImage[0], AttachmentMenuCell::kImageButtonOffset,
            AttachmentMenuCell::kOffsetsWithImage[1], AttachmentMenuCell::kOffsetsWithImage[2],
            AttachmentMenuCell::kOffsetsWithImage[3]};
        std::shared_ptr<ui::Button> buttons[5];
        std::shared_ptr<ui::LayoutConstraint> centres[5];
        for (int i = 0; i < 5; ++i) {
            auto button = ui::Button::buttonWithType(ui::ButtonType::System);
            button->setAccessibilityIdentifier(kButtons[i].identifier);
            CellLayouts::addConstrained(content, button);
            // The row's centre is the button's centre plus the offset: a positive offset puts
            // the button to the left of the centre.
            centres[i] = CellLayouts::activate(content.centerXAnchor().constraintEqualToAnchor(
                button->centerXAnchor(), offsets[i]));
            CellLayouts::activate(button->widthAnchor().constraintEqualToConstant(kButtonWidth));
            CellLayouts::activate(button->topAnchor().constraintEqualToAnchor(content.topAnchor()));
            CellLayouts::activate(
                button->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()));
            buttons[i] = button;
        }
        // The outlets are weak, so once this function returns the buttons live on through the
        // content view they were added to.
        cell->descriptionButton_ = buttons[0];
        cell->imageButton_ = buttons[1];
        cell->checkNumberButton_ = buttons[2];
        cell->payeeButton_ = buttons[3];
        cell->classButton_ = buttons[4];
        // The constraints are kept because setShowImageButton later changes their constants in
        // place instead of building new ones.
        cell->descriptionButtonCenterXConstraint_ = centres[0];
        cell->imageButtonCenterXConstraint_ = centres[1];
        cell->checkNumberButtonCenterXConstraint_ = centres[2];
        cell->payeeButtonCenterXConstraint_ = centres[3];
        cell->classButtonCenterXConstraint_ = centres[4];
        return {cell};
    }
};

void AttachmentMenuCell::registerLayout() {
    // The check lets registerLayout() be called again without registering the class twice; the
    // layout is added on each call.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<AttachmentMenuCell, BaseTableCell>(kClassName);
    }
    ui::Layouts::add(kClassName, &AttachmentMenuCellLayout::build);
}

void AttachmentMenuCell::resetPromptFlags() {
    libraryPromptDone() = false;
    cameraPromptDone() = false;
}

// The cell must already be owned by a shared pointer, so this cannot be used from a constructor.
std::shared_ptr<AttachmentMenuCell> AttachmentMenuCell::selfPointer() {
    return std::static_pointer_cast<AttachmentMenuCell>(shared_from_this());
}

void AttachmentMenuCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Listed in the order of kButtons, because the loop takes the title by the same index.
    std::shared_ptr<ui::Button> buttons[5] = {descriptionButton(), imageButton(),
                                              checkNumberButton(), payeeButton(), classButton()};
    for (int i = 0; i < 5; ++i) {
        // A button that is absent is skipped, so the remaining ones still get their titles.
        if (!buttons[i]) {
            continue;
        }
        buttons[i]->setTitle(localizedText(kButtons[i].titleKey), ui::ControlStates::Normal);
        buttons[i]->titleLabel()->setFont(UIFontOrvane::floatingLabelFont());
    }
    if (auto button = imageButton()) {
        // The button keeps this action and the cell's views keep the button, so a strong pointer
        // here would make the cell keep itself alive.
        std::weak_ptr<AttachmentMenuCell> weak = selfPointer();
        button->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto cell = weak.lock()) {
                cell->addImageTap();
            }
        });
    }
}

// The picture button's own constraint is left alone, as its place is the same in both states. In a
// row 320 wide with its centre at 160, the note button sits at 160 - 128 = 32 when the picture
// button shows and at 160 - 96 = 64 when it is hidden.
void AttachmentMenuCell::setShowImageButton(bool show) {
    if (auto button = imageButton()) {
        button->setHidden(!show);
    }
    const double* offsets = show ? kOffsetsWithImage : kOffsetsWithoutImage;
    // Must follow the order of the offset arrays: note, check number, payee, class. Pointers to
    // the members avoid copying the shared pointers.
    const std::shared_ptr<ui::LayoutConstraint>* centres[4] = {
        &descriptionButtonCenterXConstraint_, &checkNumberButtonCenterXConstraint_,
        &payeeButtonCenterXConstraint_, &classButtonCenterXConstraint_};
    for (int i = 0; i < 4; ++i) {
        if (*centres[i]) {
            (*centres[i])->setConstant(offsets[i]);
        }
    }
    setNeedsUpdateConstraints();
    setNeedsLayout();
}

void AttachmentMenuCell::setEnable(bool enable, const std::shared_ptr<ui::Button>& button) {
    if (!button) {
        return;
    }
    // Without a tint colour the button's tint is cleared and its title colour stays as it was. The
    // title needs its own call because it is set apart from the tint.
    std::optional<cg::Color> tint = UIColorOrvane::tintColor();
    if (tint && enable) {
        tint = tint->colorWithAlphaComponent(kEnabledAlpha);
    }
    button->setTintColor(tint);
    if (tint) {
        button->setTitleColor(*tint, ui::ControlStates::Normal);
    }
}

void AttachmentMenuCell::addImageTap() {
    showImagePicker();
}

void AttachmentMenuCell::showImagePicker() {
    // Only an undecided status stops here. A refused library still goes on to the choice of
    // source, because the camera can be used without it.
    if (ui::PhotoLibrary::authorizationStatus() == ui::PhotoAuthorizationStatus::NotDetermined) {
        std::weak_ptr<AttachmentMenuCell> weak = selfPointer();
        // The status passed in is ignored, since the restarted flow reads the current one again.
        ui::PhotoLibrary::requestAuthorization([weak](ui::PhotoAuthorizationStatus /*status*/) {
            // The answer may come on another thread, while the flow presents screens and has to
            // run on the main one.
            dispatchSyncOnMainQueue([weak] {
                auto cell = weak.lock();
                // exchange returns the old value: the first answer gets false and restarts, later
                // ones get true and stop. The cell is tested first, so a cell that is already gone
                // does not use up the one restart.
                if (cell && !libraryPromptDone().exchange(true)) {
                    cell->showImagePicker();
                }
            });
        });
        return;
    }
    // Also set when the permission was decided earlier, so a prompt shown later in the process
    // does not restart the flow either.
    libraryPromptDone() = true;
    // With the library as the one possible source, the sheet is skipped.
    if (!ui::ImagePickerController::isSourceTypeAvailable(Source::Camera)) {
        showImagePickerWithSourceType(Source::PhotoLibrary);
        return;
    }
    auto controller = viewController();
    if (!controller) {
        return;
    }
    auto sheet =
        OVAlertModel::alertWithTitle(std::nullopt, std::nullopt, OVAlertModel::ActionSheet);
    std::weak_ptr<AttachmentMenuCell> weak = selfPointer();
    sheet->addAction(OVAlertAction::actionWithTitle(
        localizedText("PhotoLibrarySourceTitle"), OVAlertAction::Default,
        [weak](const OVAlertAction&) {
            if (auto cell = weak.lock()) {
                cell->showImagePickerWithSourceType(Source::PhotoLibrary);
            }
        }));
    sheet->addAction(OVAlertAction::actionWithTitle(
        localizedText("CameraSourceTitle"), OVAlertAction::Default, [weak](const OVAlertAction&) {
            if (auto cell = weak.lock()) {
                cell->showImagePickerWithSourceType(Source::Camera);
            }
        }));
    sheet->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    UIViewControllerOVAlertModel::presentAlert(*controller, sheet);
}

void AttachmentMenuCell::showImagePickerWithSourceType(Source sourceType) {
    // Ends text input before anything is presented. A cell outside a window has no input to end.
    if (auto shownIn = window()) {
        shownIn->endEditing(true);
    }
    if (sourceType == Source::Camera) {
        std::weak_ptr<AttachmentMenuCell> weak = selfPointer();
        // After a grant at the prompt, the callback runs this method again from the top, and the
        // access check is repeated.
        switch (PhotoManager::cameraAccess(cameraPromptDone(), [weak] {
            if (auto cell = weak.lock()) {
                cell->showImagePickerWithSourceType(Source::Camera);
            }
        })) {
            case PhotoManager::CameraAccess::Denied:
                presentAccessAlert("CameraAccessErrorTitle", "CameraAccessError");
                return;
            // Nothing more to do on this pass; the callback above carries on if it is called.
            case PhotoManager::CameraAccess::Asked:
                return;
            case PhotoManager::CameraAccess::Allowed:
                break;
        }
    } else if (ui::PhotoLibrary::authorizationStatus() !=
               ui::PhotoAuthorizationStatus::Authorized) {
        // Any status other than Authorized ends here, Limited included.
        presentAccessAlert("CameraRollAccessErrorTitle", "CameraRollAccessError");
        return;
    }
    auto controller = viewController();
    auto picker = UIKitEnvironment::shared()->imagePickerController();
    if (!controller || !picker) {
        return;
    }
    // The picker is shared, so it may still carry the settings of its last use. Delegate, source,
    // editing and presentation style are therefore all set again before it is shown.
    picker->setImagePickerDelegate(
        std::static_pointer_cast<ui::ImagePickerControllerDelegate>(selfPointer()));
    picker->setSourceType(sourceType);
    picker->setAllowsEditing(false);
    // Just the library gets the sheet on a tablet; the camera fills the screen there too.
    if (ui::Environment::current().isPad() && sourceType == Source::PhotoLibrary) {
        picker->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        picker->setPreferredContentSize(
            {PhotoManager::kFormSheetWidth, PhotoManager::kFormSheetHeight});
    } else {
        picker->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    }
    // The completion belongs to the picker's own presentation, so it holds the picker weakly and
    // does not prolong its life.
    std::weak_ptr<ui::ImagePickerController> shown = picker;
    controller->presentViewController(picker, true, [shown] {
        if (auto presented = shown.lock()) {
            presented->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
        }
    });
}

void AttachmentMenuCell::presentAccessAlert(const char* titleKey, const char* messageKey) {
    auto controller = viewController();
    if (!controller) {
        return;
    }
    auto alert = OVAlertModel::alertWithTitle(localizedText(titleKey), localizedText(messageKey),
                                              OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                    OVAlertAction::Default, nullptr));
    UIViewControllerOVAlertModel::presentAlert(*controller, alert);
}

void AttachmentMenuCell::imagePickerControllerDidFinishPickingMediaWithInfo(
    ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) {
    // The edited picture wins when there is one. If both are null, the handler is called with
    // null. The pointer is copied into the closure because info is a reference that may be gone by
    // the time the dismissal ends.
    cg::ImagePtr image = info.editedImage ? info.editedImage : info.originalImage;
    std::weak_ptr<AttachmentMenuCell> weak = selfPointer();
    picker.dismissViewControllerAnimated(true, [weak, image] {
        auto cell = weak.lock();
        // Runs once the picker is off the screen, so the handler can present something of its own.
        // The handler is looked up at this point, so one replaced in the meantime is the one
        // called.
        if (cell && cell->returnAddImageHandler_) {
            cell->returnAddImageHandler_(image);
        }
    });
}

void AttachmentMenuCell::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    // The delegate has to close the picker itself on cancel. The handler is not called, so no
    // empty picture reaches the editor.
    picker.dismissViewControllerAnimated(true, nullptr);
}

}  // namespace orv
