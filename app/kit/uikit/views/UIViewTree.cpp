/*
 * Walks a view tree recursively for the first responder, returning at the first hit so that later
 * siblings are not visited.
 */
#include "app/kit/uikit/views/UIViewTree.h"

namespace orv {

std::shared_ptr<ui::View> UIViewTree::findFirstResponder(const ui::View& view) {
    if (view.isFirstResponder()) {
        return view.self<ui::View>();
    }
    for (const auto& subview : view.subviews()) {
        if (auto found = findFirstResponder(*subview)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace orv
