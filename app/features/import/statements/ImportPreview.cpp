/*
 * Draws the section headers of a statement preview and takes a firm press from the pressed point
 * to a pushed editor. The press has two halves: importPreviewEditorAt finds the row, makes its
 * editor and marks it previewing, and commitImportPreview later clears that mark and pushes the
 * same controller. Nothing is kept here between the two; the table, the callbacks and the
 * navigation come from the caller.
 */
#include "app/features/import/statements/ImportPreview.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/controllers/PreviewSourceRect.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace orv {

namespace {

std::string upperCased(std::string text) {
    // Each byte goes through unsigned char because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

std::shared_ptr<ui::View> importPreviewHeader(ui::TableView& table, const char* identifier,
                                              int64_t section, bool hasImported,
                                              const cg::Color& tint) {
    auto header = table.dequeueReusableHeaderFooterViewWithIdentifier(identifier);
    if (!header) {
        return nullptr;
    }
    header->contentView()->setBackgroundColor(cg::Color::clear());
    header->setBackgroundColor(cg::Color::clear());
    if (const auto& label = header->textLabel()) {
        std::string text;
        // A section 1 header without imported lines keeps `text` empty, and it is still set, so a
        // reused header loses its former title.
        if (section == 0) {
            text = upperCased(InterfaceLanguage::localizedString("NewOfxTitle"));
        } else if (hasImported) {
            text = upperCased(InterfaceLanguage::localizedString("OfxImported"));
        }
        label->setText(text);
        label->setFont(UIFontOrvane::titleCellFont());
        label->setTextColor(tint);
    }
    return header;
}

std::shared_ptr<ui::ViewController> importPreviewEditorAt(
    ui::TableView& table, ui::PreviewingContext& context, const fnd::Point& location,
    const std::function<bool(const ui::IndexPath&)>& hasLine,
    const std::function<void(ui::ViewController& editor, const ui::IndexPath& path)>& configure) {
    auto source = context.sourceView();
    // Rows are looked up in the table's own coordinates, while the press arrives in those of the
    // source view.
    const fnd::Point point = table.convertPointFromView(location, source.get());
    auto path = table.indexPathForRowAtPoint(point);
    // A row can exist without a line, as the placeholder does; `hasLine` turns such a row away.
    if (!path || !hasLine(*path)) {
        return nullptr;
    }
    auto cell = table.cellForRowAtIndexPath(*path);
    auto editor = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    // The registry may answer with a navigation controller; its top screen is the one to fill and
    // later push.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(editor)) {
        editor = navigation->topViewController();
    }
    // Checked before `configure` runs, so a press that shows nothing leaves the caller's state as
    // it was.
    if (!editor || !cell) {
        return nullptr;
    }
    configure(*editor, *path);
    if (auto screen = std::dynamic_pointer_cast<ViewController>(editor)) {
        screen->setIsPreviewing(true);
    }
    setPreviewSourceToRow(context, *cell);
    return editor;
}

void commitImportPreview(const std::shared_ptr<ui::NavigationController>& navigation,
                         ui::ViewController& controller, bool animated) {
    // Both flags change before the push, so the editor already counts as committed when it enters
    // the stack.
    if (auto* screen = dynamic_cast<ViewController*>(&controller)) {
        screen->setIsPreviewing(false);
        screen->setIsCommitFromPreviewing(true);
    }
    if (navigation) {
        navigation->pushViewController(
            std::dynamic_pointer_cast<ui::ViewController>(controller.shared_from_this()),
            animated);
    }
}

}  // namespace orv
