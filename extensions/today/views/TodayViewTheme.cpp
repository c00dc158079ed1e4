#include "extensions/today/views/TodayViewTheme.h"

#include "platform/ui/View.h"

namespace orv::today {
namespace today_view_theme {

// The attached value: the number a view was given, if any.
struct AttachedTheme {
    std::optional<int64_t> value;
};

}  // namespace today_view_theme

int64_t TodayViewTheme::theme(const ui::View& view) {
    return storedTheme(view).value_or(0);
}

std::optional<int64_t> TodayViewTheme::storedTheme(const ui::View& view) {
    const auto* attached = view.attachedIfPresent<today_view_theme::AttachedTheme>();
    return attached ? attached->value : std::nullopt;
}

void TodayViewTheme::setTheme(ui::View& view, int64_t theme) {
    view.attached<today_view_theme::AttachedTheme>().value = theme;
}

}  // namespace orv::today
