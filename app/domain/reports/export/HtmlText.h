#pragma once

#include <string>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace orv {

// Text placed into the report pages: every inserted value goes through `escaped`, so names and
// descriptions (bank-imported ones among them) show as text and never as markup.
class HtmlText {
public:
    HtmlText() = delete;
    // &, <, >, " and ' as character references; everything else unchanged.
    static std::string escaped(std::string_view text);
    // A value for a template: text (escaped when inserted) or markup made by the writers
    // themselves (inserted as it is).
    struct Value {
        Value(std::string value) : text(std::move(value)) {}
        Value(const char* value) : text(value) {}
        static Value markup(std::string value) {
            Value made(std::move(value));
            made.isMarkup = true;
            return made;
        }
        std::string text;
        bool isMarkup = false;
    };
    // The template with each "%@" replaced by the next value; "%%" gives "%". Values missing for
    // a placeholder count as empty.
    static std::string filled(std::string_view format, std::initializer_list<Value> values);
};

}  // namespace orv
