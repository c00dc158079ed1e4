#pragma once

#include "platform/ui/TableView.h"

namespace orv {

// A table with a clear background and no separators, whether made in code
// or by a layout.
class CustomTableView : public ui::TableView {
public:
    static constexpr const char* kClassName = "CustomTableView";
    using ui::TableView::TableView;

    void awakeFromNib() override;

protected:
    void didInit() override;

private:
    void setUpCustomTable();
};

}  // namespace orv
