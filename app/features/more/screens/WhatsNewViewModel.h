#pragma once

#include <memory>
#include <optional>
#include <string>

namespace orv {

class WhatsNewViewModel;

// What the view model asks of its screen.
class WhatsNewViewModelViewDelegate {
public:
    virtual ~WhatsNewViewModelViewDelegate() = default;
    // The what's-new text the digest covers (the privacy summary).
    virtual std::string whatsNewViewModelGetCurrentWhatsNewText(WhatsNewViewModel& model) = 0;
};

// Decides whether the what's-new text changed since it was last shown, by the MD5 digest of the
// text kept under "WhatsNewTextHash" in the app-wide settings.
class WhatsNewViewModel {
public:
    static constexpr const char* kTextHashKey = "WhatsNewTextHash";

    const std::weak_ptr<WhatsNewViewModelViewDelegate>& viewDelegate() const {
        return viewDelegate_;
    }
    void setViewDelegate(std::weak_ptr<WhatsNewViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    // False only when a digest is stored, the current text has one and the two are equal.
    bool isWhatsNewChanged();
    // Stores the current digest (none removes the stored one) and writes the settings file at once.
    void updateWhatsNewHash();
    // The digest of the view delegate's current text; none when the text is empty or no
    // delegate is set.
    std::optional<std::string> currentWhatsNewHash();

private:
    std::weak_ptr<WhatsNewViewModelViewDelegate> viewDelegate_;
};

}  // namespace orv
