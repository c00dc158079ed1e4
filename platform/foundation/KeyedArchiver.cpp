#include "platform/foundation/KeyedArchiver.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyedArchiveFormat.h"

namespace fnd {

using namespace keyed_archive;

namespace {

// A dictionary of one key whose value is moved in: an initializer list would copy the value,
// and with it every field written below it, once for each object of the archive.
Value movedDictionary(const char* key, Value value) {
    Value::Dictionary entries;
    entries.emplace(key, std::move(value));
    return Value(std::move(entries));
}

}  // namespace

struct KeyedArchiver::State {
    explicit State(KeyedArchiver& owner) : archiver(owner) {}

    KeyedArchiver& archiver;
    Value::Array objects;
    // Keeps every archived object alive while the archive is written, so that
    // the identity map never meets a reused address.
    std::vector<ObjectPtr> archived;
    std::unordered_map<const Object*, size_t> indexes;
    // The values of the objects being written, innermost last; the first is
    // the top level.
    std::vector<Value::Dictionary> containers{1};
    std::optional<Error> failure;
    std::optional<Data> finished;
    // Containers (objects, lists, dictionaries) open on the current path.
    int nesting = 0;

    void fail(std::string reason) {
        if (!failure) {
            failure = Error(kKeyedArchiveErrorDomain, kCoderInvalidValueError,
                            {{kLocalizedDescriptionKey, std::move(reason)}});
        }
    }

    // Opens one container on the current path; past the archive's limit the archive fails and
    // nothing deeper is written (a value built too deep must not exhaust the stack either).
    bool enter() {
        if (nesting >= kMaxArchiveNesting) {
            fail("The archive would nest deeper than " + std::to_string(kMaxArchiveNesting) +
                 " levels");
            return false;
        }
        ++nesting;
        return true;
    }
    void leave() { --nesting; }

    Value escapedPlain(const Value& value) {
        const auto* array = value.array();
        const auto* dictionary = value.dictionary();
        if (array == nullptr && dictionary == nullptr) {
            return value;
        }
        if (!enter()) {
            return Value();
        }
        Value escaped;
        if (array != nullptr) {
            Value::Array elements;
            elements.reserve(array->size());
            for (const auto& element : *array) {
                elements.push_back(escapedPlain(element));
            }
            escaped = Value(std::move(elements));
        } else {
            Value::Dictionary entries;
            for (const auto& [key, entry] : *dictionary) {
                entries.emplace(key, escapedPlain(entry));
            }
            escaped = movedDictionary(kDictionaryKey, Value(std::move(entries)));
        }
        leave();
        return escaped;
    }

    void store(std::string_view key, Value value) {
        containers.back().insert_or_assign(std::string(key), std::move(value));
    }

    // Writes a value in the archive's layout; each object once.
    Value encoded(const ArchiveValue& value) {
        switch (value.kind()) {
            case ArchiveValue::Kind::Value:
                return escapedPlain(value.value());
            case ArchiveValue::Kind::Object:
                return reference(value.object());
            case ArchiveValue::Kind::Array: {
                if (!enter()) {
                    return Value();
                }
                Value::Array elements;
                for (const auto& element : value.elements()) {
                    elements.push_back(encoded(element));
                }
                leave();
                return Value(std::move(elements));
            }
            case ArchiveValue::Kind::Dictionary: {
                if (!enter()) {
                    return Value();
                }
                Value::Dictionary entries;
                for (const auto& [key, entry] : value.entries()) {
                    entries.emplace(key, encoded(entry));
                }
                leave();
                return movedDictionary(kDictionaryKey, Value(std::move(entries)));
            }
        }
        return Value();
    }

    Value reference(const ObjectPtr& object) {
        if (!object) {
            return Value();
        }
        if (auto found = indexes.find(object.get()); found != indexes.end()) {
            return referenceTo(found->second);
        }
        // The class registered for the object's own type; a class registered
        // only by name (its className() overridden) is found by that name.
        const ClassInfo* info = object->classInfo();
        if (info == nullptr) {
            info = ClassRegistry::shared().classNamed(object->className());
        }
        const std::string name = info != nullptr ? info->name() : object->className();
        if (info == nullptr) {
            fail("Cannot archive an object of the unregistered class " + name);
            return Value();
        }
        if (!enter()) {
            return Value();
        }
        // The index is taken before the object's own values are written, so
        // that a cycle back to it finds it.
        const size_t index = objects.size();
        objects.emplace_back();
        archived.push_back(object);
        indexes.emplace(object.get(), index);
        containers.emplace_back();
        if (const auto* coding = dynamic_cast<const Coding*>(object.get())) {
            coding->encodeWithCoder(archiver);
        } else {
            for (const PropertyDefinition* property : info->properties()) {
                if (property->isReadOnly || !property->getter) {
                    continue;
                }
                archiver.encodeObject(ArchiveValue(property->getter(*object)), property->name);
            }
        }
        Value::Dictionary values = std::move(containers.back());
        containers.pop_back();
        leave();
        Value::Dictionary record;
        record.emplace(kClassKey, Value(name));
        record.emplace(kValuesKey, Value(std::move(values)));
        objects[index] = Value(std::move(record));
        return referenceTo(index);
    }

    static Value referenceTo(size_t index) {
        return Value::dictionary({{kReferenceKey, Value::integer(static_cast<int64_t>(index))}});
    }
};

KeyedArchiver::KeyedArchiver() : state_(std::make_unique<State>(*this)) {}
KeyedArchiver::~KeyedArchiver() = default;

Result<Data> KeyedArchiver::archivedDataWithRootObject(const ArchiveValue& root) {
    KeyedArchiver archiver;
    archiver.encodeObject(root, kRootKey);
    return archiver.finishEncoding();
}

void KeyedArchiver::encodeBool(bool value, std::string_view key) {
    state_->store(key, value);
}

void KeyedArchiver::encodeInt(int32_t value, std::string_view key) {
    encodeInt32(value, key);
}

void KeyedArchiver::encodeInt32(int32_t value, std::string_view key) {
    state_->store(key, Value::integer(value, Value::IntWidth::W32));
}

void KeyedArchiver::encodeInt64(int64_t value, std::string_view key) {
    state_->store(key, Value::integer(value, Value::IntWidth::W64));
}

void KeyedArchiver::encodeInteger(int64_t value, std::string_view key) {
    encodeInt64(value, key);
}

void KeyedArchiver::encodeFloat(float value, std::string_view key) {
    state_->store(key, Value::real(value, Value::RealWidth::Float));
}

void KeyedArchiver::encodeDouble(double value, std::string_view key) {
    state_->store(key, Value::real(value, Value::RealWidth::Double));
}

void KeyedArchiver::encodeObject(const ArchiveValue& value, std::string_view key) {
    if (value.isNone()) {
        return;
    }
    Value encoded = state_->encoded(value);
    state_->store(key, std::move(encoded));
}

Result<Data> KeyedArchiver::finishEncoding() {
    if (state_->failure) {
        return *state_->failure;
    }
    if (!state_->finished) {
        Value::Dictionary root;
        root.emplace(kVersionKey, Value::integer(kVersion));
        root.emplace(kTopKey, Value(std::move(state_->containers.front())));
        root.emplace(kObjectsKey, Value(std::move(state_->objects)));
        state_->finished = bytesFromPropertyList(Value(std::move(root)));
    }
    return *state_->finished;
}

}  // namespace fnd
