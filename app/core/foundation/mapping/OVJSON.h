#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

class OVJSON;
struct OVJSONListReading;

// An interface object made from a JSON wrapper.
class OVJSONInitableProtocol {
public:
    virtual ~OVJSONInitableProtocol() = default;
    // Fills a new, plainly made instance from the wrapper.
    virtual void initWithJSON(const OVJSON& json) = 0;
};

// An interface object that presents itself as a JSON wrapper.
class OVJSONPresentableProtocol {
public:
    virtual ~OVJSONPresentableProtocol() = default;
    virtual std::shared_ptr<OVJSON> json() const = 0;
};

// An element of a heterogeneous list to be stored as JSON: a plain value or
// an object (presentable objects contribute their JSON).
using OVJSONItem = std::variant<fnd::Value, fnd::ObjectPtr>;

// Typed access to one JSON dictionary: getters answer only values of the
// expected type, setters accept only what can be written as JSON.
class OVJSON {
public:
    static constexpr const char* kErrorDomain = "com.kestrix.OVJSONErrorDomain";
    static constexpr int64_t kErrorEmptyInput = 1;
    static constexpr int64_t kErrorInvalidJSON = 2;
    static constexpr int64_t kErrorNotDictionary = 3;

    static fnd::Result<std::shared_ptr<OVJSON>> jsonWithJSONString(const std::string& text);
    static fnd::Result<std::shared_ptr<OVJSON>> jsonWithJSONData(const fnd::Data& data);
    // The same, with one list's elements handed to a reader as they are parsed (the wrapper
    // holds what the reading keeps of them); the errors are those of jsonWithJSONData.
    static fnd::Result<std::shared_ptr<OVJSON>> jsonWithJSONData(const fnd::Data& data,
                                                                 const OVJSONListReading& reading);

    OVJSON() : storage_(std::make_shared<fnd::Value::Dictionary>()) {}
    // Wraps the given dictionary itself: changes through either side are shared.
    explicit OVJSON(std::shared_ptr<fnd::Value::Dictionary> storage);
    explicit OVJSON(fnd::Value::Dictionary dictionary)
        : storage_(std::make_shared<fnd::Value::Dictionary>(std::move(dictionary))) {}

    const std::shared_ptr<fnd::Value::Dictionary>& internalStorage() const { return storage_; }

    std::vector<std::string> allKeys() const;
    // A copy, unaffected by later changes.
    fnd::Value::Dictionary jsonObject() const { return *storage_; }
    fnd::Result<std::string> jsonStringWithError() const;

    std::optional<fnd::Value> numberForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    // A wrapper over a copy of the nested dictionary.
    std::shared_ptr<OVJSON> jsonForKey(const std::string& key) const;
    // A wrapper over the nested dictionary itself (no copy): changes through either are shared.
    std::shared_ptr<OVJSON> sharedJSONForKey(const std::string& key) const;

    // Objects of an initable class made from nested dictionaries.
    template <typename T>
    std::shared_ptr<T> objectOfClass(const std::string& key) const {
        const fnd::Value* value = find(key);
        return value ? objectOfClassWithData<T>(*value) : nullptr;
    }
    template <typename T>
    static std::shared_ptr<T> objectOfClassWithData(const fnd::Value& value) {
        if constexpr (std::is_base_of_v<OVJSONInitableProtocol, T> &&
                      std::is_default_constructible_v<T>) {
            std::shared_ptr<OVJSON> json = wrapperForInitable(value);
            if (!json) {
                return nullptr;
            }
            auto object = std::make_shared<T>();
            object->initWithJSON(*json);
            return object;
        } else {
            return nullptr;
        }
    }
    template <typename T>
    std::optional<std::vector<std::shared_ptr<T>>> arrayOfObjectClass(
        const std::string& key) const {
        const fnd::Value* value = find(key);
        if (value == nullptr || !value->isArray()) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<T>> objects;
        for (const fnd::Value& item : arrayItems(*value)) {
            if (auto object = objectOfClassWithData<T>(item)) {
                objects.push_back(std::move(object));
            }
        }
        return objects;
    }

    // None always removes the key.
    void setNumber(const std::optional<fnd::Value>& number, const std::string& key);
    void setString(const std::optional<std::string>& text, const std::string& key);
    // A plain value is stored when it can be written as JSON (an array keeps
    // the elements that can); otherwise the key keeps its earlier value.
    void setObject(const fnd::Value& value, const std::string& key);
    // A presentable object is stored as its JSON; null removes the key.
    void setObject(const fnd::ObjectPtr& object, const std::string& key);
    void setObject(const std::vector<OVJSONItem>& items, const std::string& key);

    // Whether the value can be written as JSON: on its own, or as the one
    // element of an array (so texts, numbers and null pass; dates and data fail).
    static bool isWritableAsJSON(const fnd::Value& value);
    static fnd::Value ov_jsonObjectArray(const std::vector<OVJSONItem>& items);

private:
    const fnd::Value* find(const std::string& key) const;
    static fnd::Result<std::shared_ptr<OVJSON>> jsonWithParsedValue(fnd::Result<fnd::Value> parsed);
    static const fnd::Value::Array& arrayItems(const fnd::Value& value);
    static std::shared_ptr<OVJSON> wrapperForInitable(const fnd::Value& value);
    // The JSON dictionary of a presentable object, or null.
    static fnd::Value presentedJSON(const fnd::ObjectPtr& object);

    std::shared_ptr<fnd::Value::Dictionary> storage_;
};

}  // namespace orv
