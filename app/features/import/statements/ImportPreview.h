#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

namespace ui {
class NavigationController;
class PreviewingContext;
class ViewController;
}  // namespace ui

namespace orv {

// What the two statement previews (OFX and CSV) draw and do alike.

// The section header: "NEW" over section 0, "IMPORTED" over section 1 while it has lines, in the
// title-cell font and the screen's tint on a clear ground.
std::shared_ptr<ui::View> importPreviewHeader(ui::TableView& table, const char* identifier,
                                              int64_t section, bool hasImported,
                                              const cg::Color& tint);

// The transaction editor a firm press at `location` (in the context's source view) shows: none
// off the lines (`hasLine` answers for a row) or without a visible cell. `configure` fills the
// editor for its row before it is marked previewing; the context's source is the cell less its
// top point.
std::shared_ptr<ui::ViewController> importPreviewEditorAt(
    ui::TableView& table, ui::PreviewingContext& context, const fnd::Point& location,
    const std::function<bool(const ui::IndexPath&)>& hasLine,
    const std::function<void(ui::ViewController& editor, const ui::IndexPath& path)>& configure);

// The previewed editor shown for good: no longer previewing, pushed on `navigation`.
void commitImportPreview(const std::shared_ptr<ui::NavigationController>& navigation,
                         ui::ViewController& controller, bool animated);

}  // namespace orv
