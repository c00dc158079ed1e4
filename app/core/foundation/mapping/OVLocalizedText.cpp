/*
 * Looks up user-visible texts through a replaceable provider and fills in their placeholders. The
 * provider and its mutex are function-local statics, and both setting and reading the provider
 * take the mutex. A lookup asks the provider, or the main bundle when none is set.
 */
#include "app/core/foundation/mapping/OVLocalizedText.h"

#include <mutex>

#include "platform/foundation/Bundle.h"

namespace orv {

namespace {

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

OVLocalizedTextProvider& currentProvider() {
    static OVLocalizedTextProvider provider;
    return provider;
}

std::string mainBundleText(const std::string& key, bool& found) {
    // The bundle falls back to the given value when the table lacks the key;
    // a value no table holds tells the two apart.
    static const std::string kMissing = "\x01missing\x01";
    std::string text = fnd::Bundle::mainBundle().localizedString(key, kMissing);
    found = text != kMissing;
    return found ? text : std::string();
}

}  // namespace

void setLocalizedTextProvider(OVLocalizedTextProvider provider) {
    std::lock_guard lock(providerMutex());
    currentProvider() = std::move(provider);
}

std::string localizedText(const std::string& key) {
    OVLocalizedTextProvider provider;
    {
        // Only the copy is made under the lock. The mutex is not recursive, so a provider that
        // itself called localizedText would deadlock if it ran while the lock was held.
        std::lock_guard lock(providerMutex());
        provider = currentProvider();
    }
    bool found = false;
    std::string text = provider ? provider(key, found) : mainBundleText(key, found);
    // Any text a provider returns with found left false is dropped.
    return found ? text : std::string();
}

std::string formatLocalized(const std::string& format, const std::vector<std::string>& arguments) {
    static const char* const kSpecifiers[] = {"%@", "%ld", "%lu", "%d", "%i"};
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            result += format[i++];
            continue;
        }
        if (format.compare(i, 2, "%%") == 0) {
            result += '%';
            i += 2;
            continue;
        }
        bool matched = false;
        for (const char* specifier : kSpecifiers) {
            std::string_view s(specifier);
            if (format.compare(i, s.size(), s) == 0) {
                // "%d of %d" with the single argument "3" gives "3 of ": a missing argument
                // becomes empty text, and surplus ones are ignored.
                result += next < arguments.size() ? arguments[next] : std::string();
                ++next;
                i += s.size();
                matched = true;
                break;
            }
        }
        // An unknown specifier such as "%x" uses up no argument: its percent sign is copied and
        // the rest follows as plain text.
        if (!matched) {
            result += format[i++];
        }
    }
    return result;
}

}  // namespace orv
