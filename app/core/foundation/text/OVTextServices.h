#pragma once

#include <memory>
#include <string>

namespace orv {

// What the text helpers need of the settings store and the localisation
// service, which are built on top of this library: those register their
// implementation at start-up. Until then the main bundle's development
// language answers.
class OVTextServices {
public:
    virtual ~OVTextServices() = default;

    // The text of `key` in the table "Localizable" of the chosen interface
    // language; the key itself when the table has no entry.
    virtual std::string localizedStringForKey(const std::string& key) const;
    // True when the table "Localizable" has an entry for `key` (its text may equal the key).
    virtual bool hasLocalizedStringForKey(const std::string& key) const;
    // The name of the application's localisation that matches the language
    // setting ("en", "zh-Hans", ...).
    virtual std::string currentLanguageKey() const;
    // The interface language as chosen ("ar", "de-CH", ...); by default the localisation key.
    virtual std::string currentLanguage() const;

    static std::shared_ptr<const OVTextServices> shared();
    static void setShared(std::shared_ptr<const OVTextServices> services);
};

}  // namespace orv
