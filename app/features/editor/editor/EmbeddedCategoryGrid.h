#pragma once

#include <memory>
#include <optional>

#include "app/features/editor/editor/AnimatorProtocol.h"

namespace ui {
class NavigationController;
}  // namespace ui

namespace orv {

class Categories;
class CategoryCollectionViewController_v2;

// What the screens embedding the category grid (the category picker, the type picker and the
// tablet's add screen) forward to it. A missing grid answers nothing.
namespace embedded_grid {

// Stops the grid's loading and that of every subcategory page on `navigation`'s stack.
void stopLoading(const std::shared_ptr<CategoryCollectionViewController_v2>& grid,
                 const std::shared_ptr<ui::NavigationController>& navigation);
// The flight views of the grid's picked category.
std::optional<AnimatorProtocol::TransitionData> transitionDataOfPicked(
    const std::shared_ptr<CategoryCollectionViewController_v2>& grid);
// The flight views of `category`'s tile.
std::optional<AnimatorProtocol::TransitionData> transitionDataForCategory(
    const std::shared_ptr<CategoryCollectionViewController_v2>& grid,
    const std::shared_ptr<Categories>& category);

}  // namespace embedded_grid
}  // namespace orv
