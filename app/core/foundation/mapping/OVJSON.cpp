/*
 * Reads and writes one JSON dictionary held in shared storage. Text and bytes pass through the
 * serializer into one common step, which ends in a wrapper or an error of this class's domain.
 * Getters look a key up and check its type; setters for values, objects and lists drop what has no
 * JSON form. Wrappers may share one storage, and then a write through one shows in the other.
 */
#include "app/core/foundation/mapping/OVJSON.h"

#include "app/core/foundation/mapping/OVJSONSerialization.h"

namespace orv {

namespace {

fnd::Error jsonError(int64_t code, fnd::Value::Dictionary info = {}) {
    return fnd::Error(OVJSON::kErrorDomain, code, std::move(info));
}

}  // namespace

fnd::Result<std::shared_ptr<OVJSON>> OVJSON::jsonWithJSONString(const std::string& text) {
    if (text.empty()) {
        return jsonError(kErrorEmptyInput);
    }
    // Parsed where it lies: a reply's text is not copied on its way to the parser.
    return jsonWithParsedValue(OVJSONSerialization::JSONObjectWithString(
        text, OVJSONSerialization::kReadingAllowFragments));
}

fnd::Result<std::shared_ptr<OVJSON>> OVJSON::jsonWithJSONData(const fnd::Data& data) {
    if (data.empty()) {
        return jsonError(kErrorEmptyInput);
    }
    return jsonWithParsedValue(
        OVJSONSerialization::JSONObjectWithData(data, OVJSONSerialization::kReadingAllowFragments));
}

// The reader is called while the parse runs, so it may already have received elements when the
// result turns out to be an error. Empty data returns before the reader is touched.
fnd::Result<std::shared_ptr<OVJSON>> OVJSON::jsonWithJSONData(const fnd::Data& data,
                                                              const OVJSONListReading& reading) {
    if (data.empty()) {
        return jsonError(kErrorEmptyInput);
    }
    return jsonWithParsedValue(OVJSONSerialization::JSONObjectWithData(
        data, OVJSONSerialization::kReadingAllowFragments, reading));
}

fnd::Result<std::shared_ptr<OVJSON>> OVJSON::jsonWithParsedValue(fnd::Result<fnd::Value> parsed) {
    if (!parsed) {
        fnd::Error error = jsonError(kErrorInvalidJSON);
        // The parser's own error travels inside, so callers can test one code and still log the
        // cause.
        error.setUnderlyingError(parsed.error());
        return error;
    }
    fnd::Value::Dictionary* dictionary = parsed->dictionary();
    if (dictionary == nullptr) {
        return jsonError(kErrorNotDictionary);
    }
    // `parsed` is this function's own, so its dictionary can be moved into the wrapper without a
    // copy.
    return std::make_shared<OVJSON>(std::move(*dictionary));
}

// A null argument gets a fresh empty dictionary: the other methods dereference storage_ without a
// check, so it must not be null.
OVJSON::OVJSON(std::shared_ptr<fnd::Value::Dictionary> storage)
    : storage_(storage ? std::move(storage) : std::make_shared<fnd::Value::Dictionary>()) {}

std::vector<std::string> OVJSON::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(storage_->size());
    for (const auto& entry : *storage_) {
        keys.push_back(entry.first);
    }
    return keys;
}

fnd::Result<std::string> OVJSON::jsonStringWithError() const {
    return OVJSONSerialization::stringWithJSONObject(fnd::Value(*storage_));
}

// The pointer leads into the storage itself, so use it before the next write and do not keep it.
const fnd::Value* OVJSON::find(const std::string& key) const {
    auto it = storage_->find(key);
    return it == storage_->end() ? nullptr : &it->second;
}

const fnd::Value::Array& OVJSON::arrayItems(const fnd::Value& value) {
    // Static, because the returned reference must outlive the call when the value is not an array.
    static const fnd::Value::Array empty;
    const fnd::Value::Array* array = value.array();
    return array ? *array : empty;
}

std::optional<fnd::Value> OVJSON::numberForKey(const std::string& key) const {
    const fnd::Value* value = find(key);
    if (value == nullptr || !value->isNumber()) {
        return std::nullopt;
    }
    return *value;
}

std::optional<std::string> OVJSON::stringForKey(const std::string& key) const {
    const fnd::Value* value = find(key);
    if (value == nullptr || !value->isString()) {
        return std::nullopt;
    }
    return *value->string();
}

std::shared_ptr<OVJSON> OVJSON::jsonForKey(const std::string& key) const {
    const fnd::Value* value = find(key);
    const fnd::Value::Dictionary* dictionary = value ? value->dictionary() : nullptr;
    return dictionary ? std::make_shared<OVJSON>(*dictionary) : nullptr;
}

std::shared_ptr<OVJSON> OVJSON::sharedJSONForKey(const std::string& key) const {
    const auto it = storage_->find(key);
    // The method is const, but only the pointer to the storage is; the dictionary behind it stays
    // writable, which is what lets the nested wrapper change it.
    fnd::Value::Dictionary* dictionary = it == storage_->end() ? nullptr : it->second.dictionary();
    if (dictionary == nullptr) {
        return nullptr;
    }
    // Owns this wrapper's storage, so the nested dictionary lives as long as either wrapper.
    return std::make_shared<OVJSON>(std::shared_ptr<fnd::Value::Dictionary>(storage_, dictionary));
}

// The whole value must be writable: a date deep inside a dictionary already gives null. Texts and
// numbers pass that test but have no dictionary, so they give null too.
std::shared_ptr<OVJSON> OVJSON::wrapperForInitable(const fnd::Value& value) {
    if (!isWritableAsJSON(value)) {
        return nullptr;
    }
    const fnd::Value::Dictionary* dictionary = value.dictionary();
    return dictionary ? std::make_shared<OVJSON>(*dictionary) : nullptr;
}

void OVJSON::setNumber(const std::optional<fnd::Value>& number, const std::string& key) {
    // A present value that is itself null counts as none, so the key is removed and no JSON null
    // is stored.
    if (!number || number->isNull()) {
        storage_->erase(key);
        return;
    }
    (*storage_)[key] = *number;
}

void OVJSON::setString(const std::optional<std::string>& text, const std::string& key) {
    if (!text) {
        storage_->erase(key);
        return;
    }
    (*storage_)[key] = *text;
}

void OVJSON::setObject(const fnd::Value& value, const std::string& key) {
    // Arrays are filtered element by element: 1, a date and "a" are stored as 1 and "a". If no
    // element passes, an empty array replaces the earlier value.
    if (const fnd::Value::Array* array = value.array()) {
        std::vector<OVJSONItem> items(array->begin(), array->end());
        (*storage_)[key] = ov_jsonObjectArray(items);
        return;
    }
    // Null passes this test, so it is stored as a JSON null, where setNumber would remove the key.
    if (isWritableAsJSON(value)) {
        (*storage_)[key] = value;
    }
}

void OVJSON::setObject(const fnd::ObjectPtr& object, const std::string& key) {
    if (!object) {
        storage_->erase(key);
        return;
    }
    fnd::Value json = presentedJSON(object);
    // Only a null pointer removes the key. An object that presents no JSON leaves the earlier
    // value in place.
    if (!json.isNull()) {
        (*storage_)[key] = std::move(json);
    }
}

void OVJSON::setObject(const std::vector<OVJSONItem>& items, const std::string& key) {
    (*storage_)[key] = ov_jsonObjectArray(items);
}

bool OVJSON::isWritableAsJSON(const fnd::Value& value) {
    // The serializer's test accepts only arrays and dictionaries at the top, so the second try
    // wraps the value in an array to let single texts, numbers and null through.
    return OVJSONSerialization::isValidJSONObject(value) ||
           OVJSONSerialization::isValidJSONObject(fnd::Value(fnd::Value::Array{value}));
}

fnd::Value OVJSON::presentedJSON(const fnd::ObjectPtr& object) {
    // The cast gives null both for a null pointer and for a class that is not presentable, so
    // either ends in a null value, which callers take as nothing to store.
    const auto* presentable = dynamic_cast<const OVJSONPresentableProtocol*>(object.get());
    std::shared_ptr<OVJSON> json = presentable ? presentable->json() : nullptr;
    return json ? fnd::Value(json->jsonObject()) : fnd::Value();
}

// Items without a JSON form are left out with no placeholder, so later ones move up and positions
// may differ from those in `items`.
fnd::Value OVJSON::ov_jsonObjectArray(const std::vector<OVJSONItem>& items) {
    fnd::Value::Array array;
    for (const OVJSONItem& item : items) {
        if (const auto* object = std::get_if<fnd::ObjectPtr>(&item)) {
            fnd::Value json = presentedJSON(*object);
            if (!json.isNull()) {
                array.push_back(std::move(json));
            }
        } else if (isWritableAsJSON(std::get<fnd::Value>(item))) {
            array.push_back(std::get<fnd::Value>(item));
        }
    }
    return fnd::Value(std::move(array));
}

}  // namespace orv
