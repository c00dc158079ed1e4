#pragma once

// Small helpers the cells' tests share.

#include <memory>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableView.h"

namespace orv::testing {

inline double rightEdge(const fnd::Rect& rect) {
    return rect.origin.x + rect.size.width;
}

// A clear picture of the given size in pixels (at scale 1).
inline std::shared_ptr<cg::Image> blankPicture(int width, int height) {
    return cg::Image::imageWithPixels(width, height,
                                      std::vector<cg::Pixel>(size_t(width) * size_t(height)));
}

// A screen's data source and delegate over a form table: its sections and
// rows are the form's; rows are of the standard height. Subclasses make the
// cells.
class FormTableDataSource : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int64_t numberOfSectionsInTableView(ui::TableView& table) override {
        return int64_t(UITableViewOVReusableCell::cellArray(table).size());
    }
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override {
        return int64_t(UITableViewOVReusableCell::cellArray(table)[size_t(section)].size());
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath&) override {
        return UITableViewOVReusableCell::defaultRowHeight();
    }
};

}  // namespace orv::testing
