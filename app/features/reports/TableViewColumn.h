#pragma once

#include <string>
#include <utility>

#include "platform/graphics/EdgeInsets.h"

namespace orv {

// One column of a table laid out in columns: its title, its width in points and the insets of
// its content.
class TableViewColumn {
public:
    TableViewColumn() = default;
    explicit TableViewColumn(std::string title) : title_(std::move(title)) {}
    static TableViewColumn initWithTitle(std::string title) {
        return TableViewColumn(std::move(title));
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    float width() const { return width_; }
    void setWidth(float width) { width_ = width; }
    const cg::EdgeInsets& contentInsets() const { return contentInsets_; }
    void setContentInsets(const cg::EdgeInsets& insets) { contentInsets_ = insets; }

private:
    std::string title_;
    float width_ = 0;
    cg::EdgeInsets contentInsets_{};
};

}  // namespace orv
