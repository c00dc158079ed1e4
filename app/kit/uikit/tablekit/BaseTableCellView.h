#pragma once

#include "platform/ui/TableViewCell.h"

namespace orv {

// The base of the table kit's cells: no selection look, and a bottom
// separator (a 1-point line, black at half opacity, between the cell's
// layout margins) that shows only while the screen asks for it: reuse
// takes it away.
class BaseTableCellView : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    // Adds the separator when the cell has none, then shows it.
    void showBottomSeparator();
    void prepareForReuse() override;

protected:
    void didInit() override;
};

}  // namespace orv
