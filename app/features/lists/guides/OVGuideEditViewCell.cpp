/*
 * Hosts an item header in a table row's stack view and fills it from a view model. The row's own
 * references to both are weak, so the view hierarchy has to keep them alive. Set the stack first,
 * then the header, then configure: a header set without a stack is not inserted, and configuring
 * without a header does nothing.
 */
#include "app/features/lists/guides/OVGuideEditViewCell.h"

#include "app/core/model/ModelEnvironment.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/features/lists/guides/OVGuideEditCellViewModel.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "platform/graphics/Image.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace orv {

void OVGuideEditViewCell::setGuideEditView(const std::shared_ptr<GuideEditView>& view) {
    auto stack = stackView();
    if (auto previous = guideEditView(); previous && previous != view) {
        if (stack) {
            stack->removeArrangedSubview(previous);
        }
        previous->removeFromSuperview();
    }
    guideEditView_ = view;
    // A header already in this stack is not added again; passing null only takes the previous one
    // out.
    if (view && stack && view->superview().get() != stack.get()) {
        stack->addArrangedSubview(view);
    }
}

void OVGuideEditViewCell::setImageWithName(const std::string& name) {
    auto header = guideEditView();
    // The cast gives null if no provider is open or it is of another type, and the picture then
    // stays as it was.
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    if (!header || !provider) {
        return;
    }
    header->setImageNamed(name, *provider);
}

void OVGuideEditViewCell::configureForViewModel(const OVGuideEditCellViewModel& model) {
    auto header = guideEditView();
    if (!header) {
        return;
    }
    if (!model.imageName().empty()) {
        setImageWithName(model.imageName());
    }
    if (auto field = header->nameField()) {
        field->setPlaceholder(model.placeholder());
        field->setText(model.name());
    }
    if (model.needShowBottomSeparator()) {
        UITableViewCellExtensions::addBottomSeparator(*this);
    } else {
        // Needed when a row that drew a separator is configured again with a model that wants
        // none.
        UITableViewCellExtensions::removeBottomSeparator(*this);
    }
    header->setOnTextFieldDidSelect(model.onTextFieldDidSelect());
    header->setImageClickHandler(model.imageClickHandler());
    header->setReturnStringHandler(model.nameHandler());
    header->applyTheme();
}

}  // namespace orv
