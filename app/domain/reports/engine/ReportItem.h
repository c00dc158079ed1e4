#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseObject.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"

namespace cg {
class Image;
}

namespace orv {

// A row of a report tree (categories, accounts, groups and their roots), handed to charts and
// legends. Its primary key starts as a new UUID; the engine gives it the key of what it stands
// for. A row owns its children. The description is always empty: the rows have no use for one.
class ReportItem : public BaseObject {
    ORV_MODEL(ReportItem, BaseObject);

public:
    using Items = std::vector<std::shared_ptr<ReportItem>>;

    ReportItem() = default;
    static std::shared_ptr<ReportItem> create();
    // The description argument is not kept (see setDescription).
    static std::shared_ptr<ReportItem> create(const std::string& name, double value,
                                              const std::optional<cg::Color>& color,
                                              const std::string& description = "");

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::string description() const override { return description_; }
    // Stores the empty text whatever it is given.
    void setDescription(const std::string&) { description_.clear(); }
    virtual double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    // The stored value field, whatever a subclass answers from value().
    double storedValue() const { return value_; }
    const Items& items() const { return items_; }
    Items& mutableItems() { return items_; }
    void setItems(Items items) { items_ = std::move(items); }
    // None for a row drawn without a colour of its own (the roots of the income and expense
    // report).
    const std::optional<cg::Color>& color() const { return color_; }
    void setColor(const std::optional<cg::Color>& color) { color_ = color; }
    const fnd::Rect& rect() const { return rect_; }
    void setRect(const fnd::Rect& rect) { rect_ = rect; }
    const std::shared_ptr<cg::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<cg::Image> image) { image_ = std::move(image); }
    bool isOthers() const { return isOthers_; }
    void setIsOthers(bool others) { isOthers_ = others; }

    // Equal titles and equal stored values.
    virtual bool isEqualToObject(const ReportItem& other) const;

private:
    std::string name_;
    std::string description_;
    double value_ = 0;
    Items items_;
    std::optional<cg::Color> color_;
    fnd::Rect rect_;
    std::shared_ptr<cg::Image> image_;
    bool isOthers_ = false;
};

using ReportItemPtr = std::shared_ptr<ReportItem>;

}  // namespace orv
