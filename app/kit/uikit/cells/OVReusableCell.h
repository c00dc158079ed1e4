#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

// The root of the kit's table cells. A cell class names its reuse
// identifier and its layout after itself (its kClassName); registering it
// with a table registers the layout of that name when one exists, else the
// class.
class OVReusableCell : public ui::TableViewCell {
public:
    static constexpr const char* kClassName = "OVReusableCell";

    using ui::TableViewCell::TableViewCell;

    template <typename T>
    static std::string cellReuseIdentifier() {
        return T::kClassName;
    }
    template <typename T>
    static std::string nibName() {
        return T::kClassName;
    }

    // False when the table refused the registration.
    template <typename T>
    static bool registerCellWithTableView(ui::TableView& table) {
        return registerCellWithTableView<T>(table, cellReuseIdentifier<T>());
    }
    template <typename T>
    static bool registerCellWithTableView(ui::TableView& table, const std::string& identifier) {
        try {
            std::string layout = nibName<T>();
            if (!layout.empty() && ui::Layouts::contains(layout)) {
                table.registerCellLayout(layout, identifier);
            } else {
                table.registerCellClass<T>(identifier);
            }
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Rows that can be switched off override this; the base does nothing.
    virtual void active(bool /*isActive*/) {}
    // What a zoom transition animates from this row; empty here.
    virtual fnd::Value transitionData() const { return fnd::Value::dictionary({}); }
};

}  // namespace orv
