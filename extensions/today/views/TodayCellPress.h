#pragma once

namespace ui {
class CollectionViewCell;
}

namespace orv::today {

// How the quick-add grids' cells answer a press: the content shrinks to 0.97 in a 0.2-second
// spring (damping 1, no delay, no initial velocity); a release restores the identity at once
// and, only when the content was scaled, asks the cell for layout 10 ms later on the main queue.
void highlightCellContent(ui::CollectionViewCell& cell, bool highlighted);
// The pressed or released state itself, without the spring.
void setCellContentPressed(ui::CollectionViewCell& cell, bool pressed);

}  // namespace orv::today
