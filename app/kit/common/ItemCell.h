#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/FloatingLabelTextField.h"

namespace orv {

class BaseGuideObject;
class Currency;
class Periodicity;

// A form row showing a value picked elsewhere: a reference record (its
// title and round icon; a payee or a class in a disabled floating-label
// field instead), a periodicity, a text, a date or a currency. Without a
// value it shows the placeholder in the placeholder colour.
class ItemCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ItemCell";
    // The title's leading space without an icon, and its gap after one.
    static constexpr double kTitleLeadingWithoutIcon = 18;
    static constexpr double kTitleGapAfterIcon = 5;
    static constexpr double kCurrencyCornerRadius = 5;

    using Item =
        std::variant<std::monostate, std::shared_ptr<BaseGuideObject>, std::shared_ptr<Periodicity>,
                     std::string, fnd::Date, std::shared_ptr<Currency>>;
    // Copies of the icon and the title placed where they show in the
    // window, for a transition that animates them.
    struct TransitionViews {
        std::shared_ptr<ui::ImageView> image;
        std::shared_ptr<ui::Label> title;
    };

    using BaseTableCell::BaseTableCell;

    const Item& item() const { return item_; }
    void setItem(Item item);
    const std::string& placeholderString() const { return placeholderString_; }
    // Stores the text and shows the current item again.
    void setPlaceholderString(std::string placeholder);
    // The clear button shows only while there is an item and a handler; a
    // tap runs the handler, then empties the row.
    void setItemClearButtonHandler(Handler handler);
    TransitionViews transitionViews() const;

    // The field a payee or a class is shown in, made on first need.
    std::shared_ptr<ui::FloatingLabelTextField> textField() const { return textField_.lock(); }
    ui::LayoutConstraintPtr titleLabelLeftConstraint() const { return titleLabelLeftConstraint_; }
    void setTitleLabelLeftConstraint(ui::LayoutConstraintPtr constraint) {
        titleLabelLeftConstraint_ = std::move(constraint);
    }

    void layoutSubviews() override;

protected:
    bool hasItem() const;
    // Copies of `icon` and `title` standing where they are in the window, for a flight.
    TransitionViews transitionViewsOf(const std::shared_ptr<ui::ImageView>& icon,
                                      const std::shared_ptr<ui::Label>& title) const;
    // Shows `text` as the title in the tint colour, or the placeholder when
    // it is empty.
    void showTitle(const std::string& text);

private:
    void showGuideObject(const std::shared_ptr<BaseGuideObject>& object);
    void setIcon(cg::ImagePtr icon);
    void updateClearButton();

    Item item_;
    std::string placeholderString_;
    std::weak_ptr<ui::FloatingLabelTextField> textField_;
    ui::LayoutConstraintPtr titleLabelLeftConstraint_;
    bool hasClearHandler_ = false;
};

// An item row over a date, with the date also in the standard text label:
// in the row's label colour through its formatter, or the placeholder in
// light grey without a date.
class DateCell : public ItemCell {
public:
    static constexpr const char* kClassName = "DateCell";

    using ItemCell::ItemCell;

    const std::optional<fnd::Date>& date() const { return date_; }
    void setDate(std::optional<fnd::Date> date);
    // Made on first use with the short date and short time styles.
    std::shared_ptr<fnd::DateFormatter> dateFormatter();
    void setDateStyle(fnd::DateFormatterStyle style);
    void setTimeStyle(fnd::DateFormatterStyle style);

private:
    std::optional<fnd::Date> date_;
    std::shared_ptr<fnd::DateFormatter> dateFormatter_;
};

}  // namespace orv
