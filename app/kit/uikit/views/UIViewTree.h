#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace orv {

// Searches of a view's subtree.
class UIViewTree {
public:
    // The view itself when it is the first responder, else the first
    // responder found depth first among its subviews in order; none when no
    // view of the subtree is.
    static std::shared_ptr<ui::View> findFirstResponder(const ui::View& view);

    // The direct subviews that are T (or a subclass), in subview order.
    template <typename T>
    static std::vector<std::shared_ptr<T>> findSubviewsOfClass(const ui::View& view) {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& subview : view.subviews()) {
            if (auto typed = std::dynamic_pointer_cast<T>(subview)) {
                found.push_back(std::move(typed));
            }
        }
        return found;
    }

    // Every descendant that is T (or a subclass), in pre-order: each subview
    // in turn, before the matches inside it.
    template <typename T>
    static std::vector<std::shared_ptr<T>> findRecursivelySubviewsOfClass(const ui::View& view) {
        std::vector<std::shared_ptr<T>> found;
        collectRecursively(view, found);
        return found;
    }

private:
    template <typename T>
    static void collectRecursively(const ui::View& view, std::vector<std::shared_ptr<T>>& found) {
        for (const auto& subview : view.subviews()) {
            if (auto typed = std::dynamic_pointer_cast<T>(subview)) {
                found.push_back(std::move(typed));
            }
            collectRecursively(*subview, found);
        }
    }
};

}  // namespace orv
