#pragma once

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace orv {

// A firm press's preview rises from the row it was made for: the row's bounds less their top
// point (the separator above it), in the context's source view.
inline void setPreviewSourceToRow(ui::PreviewingContext& context, const ui::View& row) {
    const fnd::Rect bounds = row.bounds();
    const fnd::Rect rect(bounds.origin.x, bounds.origin.y + 1, bounds.width(),
                         bounds.height() - 1);
    context.setSourceRect(row.convertRectToView(rect, context.sourceView().get()));
}

}  // namespace orv
