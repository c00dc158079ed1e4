#pragma once

#include <cstdint>

#include "platform/graphics/Color.h"
#include "platform/ui/TableView.h"

namespace orv {

// The section header both statement previews show: "NEW" over section 0, "IMPORTED" over
// section 1 while it has lines, in the title-cell font and the screen's tint on a clear ground.
std::shared_ptr<ui::View> importPreviewHeader(ui::TableView& table, const char* identifier,
                                              int64_t section, bool hasImported,
                                              const cg::Color& tint);

}  // namespace orv
