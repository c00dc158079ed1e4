/*
 * Reads a keyed archive back: the bytes become one property list, and a stored object is built
 * only when a decode call reaches a reference to it. Opening checks limits and shape and makes the
 * top-level values current; decodeObject then makes objects, each of which fills itself by calling
 * the same decode methods with its own values current. Objects are remembered by index, so shared
 * references and cycles lead to one object. Excessive nesting fails the whole archive, while a
 * single damaged entry just reads as none.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyedArchiveFormat.h"
#include "platform/foundation/KeyedArchiver.h"

namespace fnd {

using namespace keyed_archive;

// Lives on the heap behind a unique_ptr, so moving the unarchiver leaves `root` where it is and
// the pointers into it stay valid.
struct KeyedUnarchiver::State {
    // An entry goes from Untouched to Failed and on to Made once the object exists; one that
    // cannot be made stays Failed and is not tried again.
    enum class Progress : uint8_t { Untouched, Made, Failed };

    // Handed to initWithCoder, so it has to follow the unarchiver whenever that is moved.
    KeyedUnarchiver* owner = nullptr;
    // Owns the whole property list. `objects` and `containers` point into it, so it must not
    // change once they are set.
    Value root;
    const Value::Array* objects = nullptr;
    // Runs parallel to `objects` and `progress`, one entry per index. It also keeps the objects
    // alive as long as the unarchiver.
    std::vector<ObjectPtr> made;
    std::vector<Progress> progress;
    // The values of the objects being read, innermost last; the first is the
    // top level.
    std::vector<const Value::Dictionary*> containers;
    // Containers (objects, lists, dictionaries) open on the current path.
    int nesting = 0;
    std::optional<Error> failure;

    // Opens one container on the current path. Past the archive's limit the
    // whole archive fails: nothing more is read, and the top level gets none
    // rather than a graph cut short.
    bool enter() {
        // After a failure no further container opens, so the calls still in progress unwind
        // without reading deeper.
        if (failure) {
            return false;
        }
        if (nesting >= kMaxArchiveNesting) {
            failure = Error(
                kKeyedArchiveErrorDomain, kCoderReadCorruptError,
                {{kLocalizedDescriptionKey, "The archive is nested deeper than " +
                                                std::to_string(kMaxArchiveNesting) + " levels."}});
            return false;
        }
        ++nesting;
        return true;
    }
    // Owed once for each enter() that returned true, and not after one that returned false.
    void leave() { --nesting; }

    // Looks only in the innermost values; a key missing there is not searched for in the enclosing
    // object.
    const Value* find(std::string_view key) const {
        if (containers.empty() || containers.back() == nullptr) {
            return nullptr;
        }
        auto found = containers.back()->find(key);
        return found == containers.back()->end() ? nullptr : &found->second;
    }

    // Missing and non-numeric values both become null, which the callers turn into 0 or false. A
    // stored bool passes as well, since decodeBool reads through here.
    const Value* number(std::string_view key) const {
        const Value* value = find(key);
        return value != nullptr && value->isNumber() ? value : nullptr;
    }

    // Undoes the writer's layout: {"$ref": 1} becomes object 1, {"$dict": {"a": 5}} a dictionary
    // with the key "a", and a list is decoded element by element. A dictionary of another shape
    // gives none.
    ArchiveValue decoded(const Value& stored) {
        if (const auto* array = stored.array()) {
            if (!enter()) {
                return nullptr;
            }
            ArchiveValue::Array elements;
            elements.reserve(array->size());
            for (const auto& element : *array) {
                elements.push_back(decoded(element));
            }
            leave();
            return ArchiveValue::array(std::move(elements));
        }
        if (const auto* dictionary = stored.dictionary()) {
            // Tested first. A user's own key of this name causes no confusion, because the writer
            // puts plain dictionaries inside a wrapper.
            if (const Value* reference = stored.find(kReferenceKey)) {
                return reference->isInteger() ? objectAt(reference->integerValue()) : nullptr;
            }
            const Value* plain = stored.find(kDictionaryKey);
            // enter() stands last so that it runs only for a well-formed wrapper; the early return
            // then has no level to close.
            if (plain == nullptr || !plain->isDictionary() || dictionary->size() != 1 || !enter()) {
                return nullptr;
            }
            ArchiveValue::Dictionary entries;
            for (const auto& [key, entry] : *plain->dictionary()) {
                entries.emplace(key, decoded(entry));
            }
            leave();
            return ArchiveValue::dictionary(std::move(entries));
        }
        return ArchiveValue(stored);
    }

    ArchiveValue objectAt(int64_t index) {
        // The index comes from the archive's bytes. With 3 objects, 3 and -1 both give none.
        if (objects == nullptr || index < 0 || static_cast<uint64_t>(index) >= objects->size()) {
            return nullptr;
        }
        const auto i = static_cast<size_t>(index);
        // Also reached while the object is still being filled, which is how a cycle ends. It opens
        // no level.
        if (progress[i] == Progress::Made) {
            return made[i];
        }
        if (progress[i] == Progress::Failed || !enter()) {
            return nullptr;
        }
        progress[i] = Progress::Failed;  // until it is made: a failure stays one
        const Value& container = (*objects)[i];
        const std::string* name = container[kClassKey].string();
        const Value::Dictionary* values = container[kValuesKey].dictionary();
        // Without both a class name and values there is nothing to build, and the registry is not
        // asked.
        const ClassInfo* info = name != nullptr && values != nullptr
                                    ? ClassRegistry::shared().classNamed(*name)
                                    : nullptr;
        ObjectPtr object = info != nullptr ? info->makeObject() : nullptr;
        // Closes the level opened above; the entry stays Failed.
        if (!object) {
            leave();
            return nullptr;
        }
        // Registered before it is filled, so that a cycle back to it finds it.
        made[i] = object;
        progress[i] = Progress::Made;
        // From here on the decode methods answer from this object's values, until the pop below.
        containers.push_back(values);
        // Coding takes precedence over the property table, as it does in the writer.
        if (auto* coding = dynamic_cast<Coding*>(object.get())) {
            coding->initWithCoder(*owner);
        } else {
            for (const PropertyDefinition* property : info->properties()) {
                // A key absent from the archive leaves the property as makeObject() set it.
                if (property->isReadOnly || !property->setter ||
                    !values->contains(property->name)) {
                    continue;
                }
                property->setter(*object, decoded(values->at(property->name)).toPropertyValue());
            }
        }
        containers.pop_back();
        leave();
        // Returned even if reading failed further down; decodeObject discards it at the top level.
        return object;
    }
};

KeyedUnarchiver::KeyedUnarchiver(std::unique_ptr<State> state) : state_(std::move(state)) {
    state_->owner = this;
}

// The state still names `other` as its owner, so the pointer must be redirected before any object
// is decoded. The moved-from unarchiver has no state left and must not be used for decoding.
KeyedUnarchiver::KeyedUnarchiver(KeyedUnarchiver&& other) noexcept
    : state_(std::move(other.state_)) {
    if (state_) {
        state_->owner = this;
    }
}

KeyedUnarchiver& KeyedUnarchiver::operator=(KeyedUnarchiver&& other) noexcept {
    state_ = std::move(other.state_);
    if (state_) {
        state_->owner = this;
    }
    return *this;
}

// Defined here because destroying the unique_ptr needs the complete State type.
KeyedUnarchiver::~KeyedUnarchiver() = default;

namespace {

Error keyedUnarchiveLimitError(const std::string& description) {
    return Error(kKeyedArchiveErrorDomain, kCoderReadCorruptError,
                 {{kLocalizedDescriptionKey, description}});
}

// Every object of the archive, made or not, is checked: a graph that only
// reaches allowed classes still fails when it carries another one.
std::optional<Error> keyedUnarchiveLimitFailure(const Value::Array& objects,
                                                const UnarchiveLimits& limits) {
    // 0 means no cap; a count equal to the cap passes.
    if (limits.maxObjects != 0 && objects.size() > limits.maxObjects) {
        return keyedUnarchiveLimitError("The archive holds more than " +
                                        std::to_string(limits.maxObjects) + " objects.");
    }
    // An unset list skips the check, whereas an empty one would refuse any archive that holds an
    // object.
    if (!limits.allowedClassNames) {
        return std::nullopt;
    }
    for (const Value& container : objects) {
        const std::string* name = container[kClassKey].string();
        if (name == nullptr || !limits.allowedClassNames->contains(*name)) {
            return keyedUnarchiveLimitError("The archive holds an object of a class not allowed.");
        }
    }
    return std::nullopt;
}

}  // namespace

Result<KeyedUnarchiver> KeyedUnarchiver::unarchiverWithData(const Data& data) {
    return unarchiverWithData(data, UnarchiveLimits{});
}

Result<KeyedUnarchiver> KeyedUnarchiver::unarchiverWithData(const Data& data,
                                                            const UnarchiveLimits& limits) {
    // Checked before parsing, so data over the cap costs no parsing work.
    if (limits.maxBytes != 0 && data.length() > limits.maxBytes) {
        return keyedUnarchiveLimitError("The archive is larger than " +
                                        std::to_string(limits.maxBytes) + " bytes.");
    }
    Result<Value> plist = propertyListFromBytes(data);
    if (!plist) {
        return plist.error();
    }
    auto state = std::make_unique<State>();
    // Must be in its final place before the pointers below are taken from it.
    state->root = std::move(plist.value());
    const Value* top = state->root.find(kTopKey);
    const Value* objects = state->root.find(kObjectsKey);
    if (top == nullptr || !top->isDictionary() || objects == nullptr || !objects->isArray()) {
        return Error(kKeyedArchiveErrorDomain, kCoderReadCorruptError,
                     {{kLocalizedDescriptionKey, "The data isn't in the correct format."}});
    }
    // Runs before any object is made, so a refused archive creates no instance of a class.
    if (auto failure = keyedUnarchiveLimitFailure(*objects->array(), limits)) {
        return *failure;
    }
    // This first entry stays for the unarchiver's lifetime, and a size of 1 therefore means that
    // no object is being filled.
    state->containers.push_back(top->dictionary());
    state->objects = objects->array();
    state->made.resize(state->objects->size());
    state->progress.resize(state->objects->size(), State::Progress::Untouched);
    return KeyedUnarchiver(std::move(state));
}

Result<ArchiveValue> KeyedUnarchiver::unarchiveObjectWithData(const Data& data) {
    return unarchiveObjectWithData(data, UnarchiveLimits{});
}

Result<ArchiveValue> KeyedUnarchiver::unarchiveObjectWithData(const Data& data,
                                                              const UnarchiveLimits& limits) {
    if (data.empty()) {
        return ArchiveValue();
    }
    Result<KeyedUnarchiver> unarchiver = unarchiverWithData(data, limits);
    if (!unarchiver) {
        return unarchiver.error();
    }
    ArchiveValue root = unarchiver->decodeObject(KeyedArchiver::kRootKey);
    // Asked separately, because a none alone could also mean that the root key is absent.
    if (const Error* failure = unarchiver->error()) {
        return *failure;
    }
    return root;
}

const Error* KeyedUnarchiver::error() const {
    // Points into the state, so it is valid only as long as the unarchiver keeps that state.
    return state_->failure ? &*state_->failure : nullptr;
}

bool KeyedUnarchiver::containsValue(std::string_view key) const {
    // Asks only whether the key exists, whatever kind of value it holds.
    return state_->find(key) != nullptr;
}

bool KeyedUnarchiver::decodeBool(std::string_view key) const {
    const Value* value = state_->number(key);
    return value != nullptr && value->boolValue();
}

int32_t KeyedUnarchiver::decodeInt(std::string_view key) const {
    return decodeInt32(key);
}

int32_t KeyedUnarchiver::decodeInt32(std::string_view key) const {
    const Value* value = state_->number(key);
    // Keeps the low 32 bits of a wider number: 5 stays 5, while 2 to the power 40 reads as 0.
    return value != nullptr ? static_cast<int32_t>(value->integerValue()) : 0;
}

int64_t KeyedUnarchiver::decodeInt64(std::string_view key) const {
    const Value* value = state_->number(key);
    return value != nullptr ? value->integerValue() : 0;
}

int64_t KeyedUnarchiver::decodeInteger(std::string_view key) const {
    return decodeInt64(key);
}

float KeyedUnarchiver::decodeFloat(std::string_view key) const {
    // Going through double loses nothing for a stored float; a stored double is rounded here.
    return static_cast<float>(decodeDouble(key));
}

double KeyedUnarchiver::decodeDouble(std::string_view key) const {
    const Value* value = state_->number(key);
    return value != nullptr ? value->doubleValue() : 0;
}

ArchiveValue KeyedUnarchiver::decodeObject(std::string_view key) {
    const Value* value = state_->find(key);
    if (value == nullptr || state_->failure) {
        return ArchiveValue();
    }
    ArchiveValue read = state_->decoded(*value);
    // At the top level a failed archive gives none, never part of its graph.
    if (state_->failure && state_->containers.size() == 1) {
        return ArchiveValue();
    }
    // Inside an object the value is passed on even after a failure, since the outermost call drops
    // the whole graph.
    return read;
}

}  // namespace fnd
