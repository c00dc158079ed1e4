/*
 * Compares the MD5 digest of the delegate's current text with the one kept in the settings, and
 * replaces or removes the kept one on request.
 */
#include "app/features/more/screens/WhatsNewViewModel.h"

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"

namespace orv {

std::optional<std::string> WhatsNewViewModel::currentWhatsNewHash() {
    auto delegate = viewDelegate_.lock();
    if (!delegate) {
        return std::nullopt;
    }
    const std::string text = delegate->whatsNewViewModelGetCurrentWhatsNewText(*this);
    if (text.empty()) {
        return std::nullopt;
    }
    return HashFunctions::md5(text);
}

bool WhatsNewViewModel::isWhatsNewChanged() {
    const std::optional<std::string> stored =
        OVUserDefaults::standardUserDefaults().stringForKey(kTextHashKey);
    const std::optional<std::string> current = currentWhatsNewHash();
    // Two missing digests don't count as equal: with nothing stored and an empty text the result
    // is still true.
    return !(stored && current && *stored == *current);
}

void WhatsNewViewModel::updateWhatsNewHash() {
    auto& defaults = OVUserDefaults::standardUserDefaults();
    if (const std::optional<std::string> current = currentWhatsNewHash()) {
        defaults.setObject(fnd::Value(*current), kTextHashKey);
    } else {
        // Without the removal, an old digest would match again if its text came back after an
        // empty one.
        defaults.removeObjectForKey(kTextHashKey);
    }
    defaults.synchronize();
}

}  // namespace orv
