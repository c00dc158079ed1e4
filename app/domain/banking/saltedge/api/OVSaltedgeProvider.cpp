/*
 * Builds provider records from JSON by two routes that share the same key tables. decodeItems
 * parses the text of a bank list with nlohmann::json and passes its entries to decodeProvider,
 * where the first fault ends the work with an error naming the place. initWithJson takes an
 * already parsed dictionary, lets mistyped texts become empty and answers null when a flag or the
 * timeout is unusable. Two predicates derive daily refresh and OAuth from the record's code, mode
 * and status.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"

#include <array>
#include <nlohmann/json.hpp>

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

namespace saltedge_provider_detail {

using TextSetter = void (OVSaltedgeProvider::*)(std::optional<std::string>);
using FlagSetter = void (OVSaltedgeProvider::*)(bool);

// Pairs a JSON key with the setter it feeds. Both routes loop over the table, so a key added there
// is read by both.
struct TextKey {
    const char* key;
    TextSetter set;
};
struct FlagKey {
    const char* key;
    FlagSetter set;
};

// The record's coding keys: its texts, its three flags and the refresh timeout.
constexpr std::array<TextKey, 11> kProviderTextKeys = {{
    {"id", &OVSaltedgeProvider::setId},
    {"code", &OVSaltedgeProvider::setCode},
    {"name", &OVSaltedgeProvider::setName},
    {"mode", &OVSaltedgeProvider::setMode},
    {"status", &OVSaltedgeProvider::setStatus},
    {"instruction", &OVSaltedgeProvider::setInstruction},
    {"home_url", &OVSaltedgeProvider::setHomeURL},
    {"login_url", &OVSaltedgeProvider::setLoginURL},
    {"country_code", &OVSaltedgeProvider::setCountryCode},
    {"created_at", &OVSaltedgeProvider::setCreatedAt},
    {"updated_at", &OVSaltedgeProvider::setUpdatedAt},
}};
// A flag has no empty state in the record, unlike a text, so both routes refuse an entry that
// lacks one of these.
constexpr std::array<FlagKey, 3> kProviderFlagKeys = {{
    {"automatic_fetch", &OVSaltedgeProvider::setAutomaticFetch},
    {"customer_notified_on_sign_in", &OVSaltedgeProvider::setCustomerNotifiedOnSignIn},
    {"interactive", &OVSaltedgeProvider::setInteractive},
}};
constexpr const char* kRefreshTimeoutKey = "refresh_timeout";

fnd::Error decodingError(int64_t code, const std::string& message) {
    return fnd::Error(OVSaltedgeProvider::kDecodingErrorDomain, code,
                      {{fnd::kLocalizedDescriptionKey, message}});
}

// Index 1 and key name give "Items[1].name", counting entries from 0.
std::string itemPlace(size_t index, const char* key) {
    return "Items[" + std::to_string(index) + "]." + key;
}

// Texts come first, then flags, then the timeout, and the first fault is returned, so an entry
// with several faults reports just one. The half-filled record is released on that return.
fnd::Result<std::shared_ptr<OVSaltedgeProvider>> decodeProvider(const nlohmann::json& item,
                                                                size_t index) {
    if (!item.is_object()) {
        return decodingError(OVSaltedgeProvider::kDecodingErrorTypeMismatch,
                             "Items[" + std::to_string(index) + "] is not an object");
    }
    auto provider = std::make_shared<OVSaltedgeProvider>();
    for (const auto& [key, set] : kProviderTextKeys) {
        const auto found = item.find(key);
        // Absent and null are alike for a text: the setter is skipped and the field keeps its
        // default none.
        if (found == item.end() || found->is_null()) {
            continue;
        }
        if (!found->is_string()) {
            return decodingError(OVSaltedgeProvider::kDecodingErrorTypeMismatch,
                                 itemPlace(index, key) + " is not a text");
        }
        ((*provider).*set)(found->get_ref<const std::string&>());
    }
    for (const auto& [key, set] : kProviderFlagKeys) {
        const auto found = item.find(key);
        // A null flag counts as present, so it fails the boolean test below as a type mismatch,
        // not as a missing key.
        if (found == item.end()) {
            return decodingError(OVSaltedgeProvider::kDecodingErrorKeyNotFound,
                                 itemPlace(index, key) + " is missing");
        }
        if (!found->is_boolean()) {
            return decodingError(OVSaltedgeProvider::kDecodingErrorTypeMismatch,
                                 itemPlace(index, key) + " is not a boolean");
        }
        ((*provider).*set)(found->get<bool>());
    }
    const auto timeout = item.find(kRefreshTimeoutKey);
    if (timeout == item.end()) {
        return decodingError(OVSaltedgeProvider::kDecodingErrorKeyNotFound,
                             itemPlace(index, kRefreshTimeoutKey) + " is missing");
    }
    // The test goes by how the number was parsed: 60 passes, while 60.0 is a float to
    // nlohmann::json and is refused. The integer reader behind initWithJson accepts a whole real.
    if (!timeout->is_number_integer()) {
        return decodingError(OVSaltedgeProvider::kDecodingErrorTypeMismatch,
                             itemPlace(index, kRefreshTimeoutKey) + " is not an integer");
    }
    provider->setRefreshTimeout(timeout->get<int64_t>());
    return provider;
}

bool isOAuthClientCode(const std::string& code) {
    return code == "kbc_oauth_client_be" || code == "kbc_brussels_oauth_client_be" ||
           code == "cbc_oauth_client_be";
}

}  // namespace saltedge_provider_detail

std::shared_ptr<OVSaltedgeProvider> OVSaltedgeProvider::initWithJson(
    const fnd::Value::Dictionary& json) {
    using namespace saltedge_provider_detail;
    auto provider = std::make_shared<OVSaltedgeProvider>();
    // The setter runs for a missing or mistyped text too and passes none, so no text can make this
    // route fail.
    for (const auto& [key, set] : kProviderTextKeys) {
        ((*provider).*set)(saltedge_json::text(json, key));
    }
    for (const auto& [key, set] : kProviderFlagKeys) {
        const auto flag = saltedge_json::boolean(json, key);
        // Tests whether a boolean was found, not what it says: false is a valid flag and reaches
        // the setter.
        if (!flag) {
            return nullptr;
        }
        ((*provider).*set)(*flag);
    }
    const auto timeout = saltedge_json::integer(json, kRefreshTimeoutKey);
    // A timeout of 0 passes for the same reason; the optional is empty just when no whole number
    // was found.
    if (!timeout) {
        return nullptr;
    }
    provider->setRefreshTimeout(*timeout);
    return provider;
}

fnd::Result<std::vector<std::shared_ptr<OVSaltedgeProvider>>> OVSaltedgeProvider::decodeItems(
    std::string_view json) {
    using namespace saltedge_provider_detail;
    // The last argument turns exceptions off, so malformed text, the empty one included, comes
    // back as a discarded value.
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return decodingError(kDecodingErrorDataCorrupted, "The bank list is not valid JSON");
    }
    if (!document.is_object()) {
        return decodingError(kDecodingErrorTypeMismatch, "The bank list is not an object");
    }
    // The key is matched by exact case, so a lower-case "items" counts as missing.
    const auto items = document.find("Items");
    if (items == document.end()) {
        return decodingError(kDecodingErrorKeyNotFound, "Items is missing");
    }
    if (!items->is_array()) {
        return decodingError(kDecodingErrorTypeMismatch, "Items is not a list");
    }
    std::vector<std::shared_ptr<OVSaltedgeProvider>> providers;
    providers.reserve(items->size());
    for (size_t index = 0; index < items->size(); ++index) {
        auto provider = decodeProvider((*items)[index], index);
        // One bad entry fails the call and drops the providers decoded before it, so the caller
        // never gets a partial list.
        if (!provider.ok()) {
            return provider.error();
        }
        providers.push_back(std::move(provider.value()));
    }
    return providers;
}

bool OVSaltedgeProvider::isSupportDailyRefresh() const {
    // A missing mode passes as not being "file", but a missing status fails, because its empty
    // fallback is not "active".
    return mode_.value_or("") != "file" && status_.value_or("") == "active";
}

bool OVSaltedgeProvider::isOAuth() const {
    // The code is tested before the mode, so "kbc_oauth_client_be" is OAuth even with mode "api".
    if (code_ && saltedge_provider_detail::isOAuthClientCode(*code_)) {
        return true;
    }
    return mode_.value_or("") == "oauth";
}

}  // namespace orv
