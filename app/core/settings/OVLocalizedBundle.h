#pragma once

#include <memory>
#include <string>

namespace fnd {
class Bundle;
}

namespace orv {

// One localization of a bundle: the directory "<localization>.lproj" whose
// tables give the texts. A copyable value; the bundle is shared.
class OVLocalizedBundle {
public:
    OVLocalizedBundle(std::shared_ptr<const fnd::Bundle> bundle, std::string localization,
                      bool isWholeBundle);

    const std::shared_ptr<const fnd::Bundle>& bundle() const { return bundle_; }
    // The language code of the tables read ("en", "zh-Hant").
    const std::string& localization() const { return localization_; }
    // True when this stands for the bundle itself, its localization being
    // the platform's choice, rather than one localization directory.
    bool isWholeBundle() const { return isWholeBundle_; }

    // The text of `key` in `table`; `value` (else the key) when missing.
    std::string localizedString(const std::string& key, const std::string& value = {},
                                const std::string& table = "Localizable") const;

    friend bool operator==(const OVLocalizedBundle& a, const OVLocalizedBundle& b) {
        return a.bundle_ == b.bundle_ && a.localization_ == b.localization_ &&
               a.isWholeBundle_ == b.isWholeBundle_;
    }

private:
    std::shared_ptr<const fnd::Bundle> bundle_;
    std::string localization_;
    bool isWholeBundle_ = false;
};

}  // namespace orv
