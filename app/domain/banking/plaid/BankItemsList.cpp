/*
 * Turns the JSON text of an institution list into provider objects, all or nothing. decode checks
 * the root and passes each element of Items with its index to decodeInstitution, which reads the
 * optional keys through two helpers. The index travels down so that a message can name the place
 * of the fault, and the first error travels back up unchanged. Types are checked before values are
 * read and the parser runs without exceptions, so malformed input ends in an error result, not in
 * a throw.
 */
#include "app/domain/banking/plaid/BankItemsList.h"

#include <nlohmann/json.hpp>

namespace orv {

namespace bank_items_detail {

fnd::Error itemsError(int64_t code, const std::string& message) {
    return fnd::Error(BankItemsList::kDecodingErrorDomain, code, {{fnd::kLocalizedDescriptionKey, message}});
}

// Index 2 and the key name give "Items[2].name"; the index counts from 0.
std::string institutionPlace(size_t index, const char* key) {
    return "Items[" + std::to_string(index) + "]." + key;
}

// The optional text under `key`; an error for a value other than a text or null.
fnd::Result<std::optional<std::string>> optionalText(const nlohmann::json& item, size_t index, const char* key) {
    const auto found = item.find(key);
    // An absent key and a null are both a success that holds no text. An empty text is still a
    // present one.
    if (found == item.end() || found->is_null()) {
        return std::optional<std::string>();
    }
    if (!found->is_string()) {
        return itemsError(BankItemsList::kDecodingErrorTypeMismatch, institutionPlace(index, key) + " is not a text");
    }
    return std::optional<std::string>(found->get<std::string>());
}

// The list counterpart of optionalText: an absent key or a null gives no list, while [] gives a
// present, empty one.
fnd::Result<std::optional<std::vector<std::string>>> optionalTexts(const nlohmann::json& item, size_t index,
                                                                   const char* key) {
    const auto found = item.find(key);
    if (found == item.end() || found->is_null()) {
        return std::optional<std::vector<std::string>>();
    }
    if (!found->is_array()) {
        return itemsError(BankItemsList::kDecodingErrorTypeMismatch, institutionPlace(index, key) + " is not a list");
    }
    std::vector<std::string> texts;
    texts.reserve(found->size());
    for (const auto& element : *found) {
        // A null is forgiven for the key but not inside the list: ["US", null] fails the whole
        // list. The message names the key, not the position in the list.
        if (!element.is_string()) {
            return itemsError(BankItemsList::kDecodingErrorTypeMismatch,
                              institutionPlace(index, key) + " holds a value that is not a text");
        }
        texts.push_back(element.get<std::string>());
    }
    return std::optional<std::vector<std::string>>(std::move(texts));
}

fnd::Result<std::shared_ptr<OVPlaidProvider>> decodeInstitution(const nlohmann::json& item, size_t index) {
    // Has to come before the lookups: find on a value that is not an object yields end(), and the
    // element would be reported as lacking oauth.
    if (!item.is_object()) {
        return itemsError(BankItemsList::kDecodingErrorTypeMismatch,
                          "Items[" + std::to_string(index) + "] is not an object");
    }
    auto provider = std::make_shared<OVPlaidProvider>();
    const auto oauth = item.find("oauth");
    // The one required key. Null counts as missing here too, while 0 or "true" is reported as a
    // wrong type below.
    if (oauth == item.end() || oauth->is_null()) {
        return itemsError(BankItemsList::kDecodingErrorKeyNotFound, institutionPlace(index, "oauth") + " is missing");
    }
    if (!oauth->is_boolean()) {
        return itemsError(BankItemsList::kDecodingErrorTypeMismatch,
                          institutionPlace(index, "oauth") + " is not a Boolean");
    }
    provider->setOauth(oauth->get<bool>());
    auto institutionId = optionalText(item, index, "institution_id");
    auto name = optionalText(item, index, "name");
    auto products = optionalTexts(item, index, "products");
    auto countryCodes = optionalTexts(item, index, "country_codes");
    auto routingNumbers = optionalTexts(item, index, "routing_numbers");
    // The five keys have all been read by now, and this order decides which failure is reported:
    // with a bad name and bad products, the name wins. error() is taken only from failed results,
    // and the pointers refer to locals that outlive the loop.
    for (const fnd::Error* failure :
         {institutionId.ok() ? nullptr : &institutionId.error(), name.ok() ? nullptr : &name.error(),
          products.ok() ? nullptr : &products.error(), countryCodes.ok() ? nullptr : &countryCodes.error(),
          routingNumbers.ok() ? nullptr : &routingNumbers.error()}) {
        if (failure) {
            return *failure;
        }
    }
    // Past the loop each of the five results is a success, so value() may be moved from.
    provider->setInstitutionId(std::move(institutionId.value()));
    provider->setName(std::move(name.value()));
    provider->setProducts(std::move(products.value()));
    provider->setCountryCodes(std::move(countryCodes.value()));
    provider->setRoutingNumbers(std::move(routingNumbers.value()));
    return provider;
}

}  // namespace bank_items_detail

fnd::Result<BankItemsList> BankItemsList::decode(std::string_view json) {
    using namespace bank_items_detail;
    // The arguments after the text mean no callback and no exceptions: bad syntax gives a
    // discarded value, tested next.
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return itemsError(kDecodingErrorDataCorrupted, "The institutions file is not valid JSON");
    }
    // Without this check a root such as [] would be reported as a missing Items, because find
    // gives end() there as well.
    if (!document.is_object()) {
        return itemsError(kDecodingErrorTypeMismatch, "The institutions file is not an object");
    }
    const auto items = document.find("Items");
    if (items == document.end()) {
        return itemsError(kDecodingErrorKeyNotFound, "Items is missing");
    }
    // Null is no substitute for a list here: {"Items": null} is a type mismatch, while {"Items":
    // []} decodes to an empty list.
    if (!items->is_array()) {
        return itemsError(kDecodingErrorTypeMismatch, "Items is not a list");
    }
    BankItemsList list;
    list.items.reserve(items->size());
    for (size_t index = 0; index < items->size(); ++index) {
        auto institution = decodeInstitution((*items)[index], index);
        // One bad institution drops those already decoded, so a caller never receives part of a
        // list.
        if (!institution.ok()) {
            return institution.error();
        }
        list.items.push_back(std::move(institution.value()));
    }
    return list;
}

}  // namespace orv
