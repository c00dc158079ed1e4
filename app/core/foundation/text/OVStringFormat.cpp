/*
 * Builds the result in one pass over the format, copying plain bytes and replacing placeholders as
 * they come. Inserted texts are not scanned again, so a "%@" inside an argument stays as it is.
 */
#include "app/core/foundation/text/OVStringFormat.h"

#include <cctype>

namespace orv {

std::string OVStringFormat::stringWithFormat(std::string_view format,
                                             const std::vector<std::string>& arguments) {
    std::string out;
    size_t next = 0;  // the argument a plain "%@" takes
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        if (format[i + 1] == '@') {
            if (next < arguments.size()) {
                out += arguments[next];
            }
            // Counts the placeholder even when its text is missing. Positional placeholders do not
            // move this counter.
            ++next;
            i += 2;
            continue;
        }
        // Positional form "%<n>$@".
        size_t j = i + 1;
        size_t position = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) {
            position = position * 10 + size_t(format[j] - '0');
            ++j;
        }
        // Positions start at 1; refusing 0 keeps position - 1 from wrapping round.
        if (j > i + 1 && j + 1 < format.size() && format[j] == '$' && format[j + 1] == '@' &&
            position >= 1) {
            if (position <= arguments.size()) {
                out += arguments[position - 1];
            }
            i = j + 2;
            continue;
        }
        // Copies just the percent sign; the characters after it, such as the "s" of "%s", follow
        // as plain text.
        out += c;
        ++i;
    }
    return out;
}

}  // namespace orv
