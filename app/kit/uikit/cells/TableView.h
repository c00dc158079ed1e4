#pragma once

#include "platform/ui/TableView.h"

namespace orv {

// The application's table of screens with buttons in their rows: no
// separators, and a touch that began on a button gives way when the user
// starts scrolling.
class TableView : public ui::TableView {
public:
    static constexpr const char* kClassName = "TableView";
    using ui::TableView::TableView;

    void awakeFromNib() override;
    bool touchesShouldCancelInContentView(ui::View& view) const override;
};

}  // namespace orv
