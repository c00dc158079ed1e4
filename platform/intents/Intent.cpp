/*
 * Keeps an intent's parameters by name and turns the whole set into JSON text and back.
 */
#include "platform/intents/Intent.h"

namespace in {

std::shared_ptr<Object> Intent::parameter(const std::string& name) const {
    auto found = parameters_.find(name);
    return found == parameters_.end() ? nullptr : found->second;
}

// A null value removes the entry, so the map never holds null and parametersJSON can dereference
// each object.
void Intent::setParameter(const std::string& name, std::shared_ptr<Object> value) {
    if (!value) {
        parameters_.erase(name);
        return;
    }
    parameters_[name] = std::move(value);
}

std::string Intent::parametersJSON() const {
    fnd::Value::Dictionary all;
    for (const auto& [name, object] : parameters_) {
        all[name] = fnd::Value(object->encodedFields());
    }
    return Object::jsonFromDictionary(all);
}

bool Intent::setParametersJSON(std::string_view text) {
    auto all = Object::dictionaryFromJSON(text);
    if (!all) {
        return false;
    }
    // Decoded apart from parameters_, so a failure part way leaves the old set untouched. Success
    // replaces the whole set, dropping names absent from the text.
    std::map<std::string, std::shared_ptr<Object>> decoded;
    for (const auto& [name, fields] : *all) {
        auto object = makeParameterObject(name);
        if (!object || fields.isNull()) {
            continue;
        }
        if (!fields.isDictionary() || !object->decodeFields(*fields.dictionary())) {
            return false;
        }
        decoded[name] = std::move(object);
    }
    parameters_ = std::move(decoded);
    return true;
}

}  // namespace in
