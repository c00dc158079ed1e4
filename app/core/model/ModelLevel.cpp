/*
 * Carries out the archiving, defaulting, copying, comparing and JSON mapping of model objects from
 * their classes' field declarations. A declaration is filled through addField and addStep, whose
 * call order becomes the archive order; the static operations then get an object's declared
 * classes from levelsOf, root first, and run over their entries. Encoding and decoding nest the
 * bases inside the subclass, so a class's guard covers its bases too. Class lists and finished
 * JSON mappings are cached and shared between threads, so a class's declaration has to be complete
 * before its first use.
 */
#include "app/core/model/ModelLevel.h"

#include <algorithm>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/mapping/OVObjectMapping.h"

namespace orv {
namespace {

using Field = ModelLevel::Field;
using Levels = std::vector<ModelLevel::Level>;

// Climbs from the class to its root and then reverses, so bases come first. Classes without a
// declaration are passed over: for root A, undeclared B and leaf C the result is A, C.
Levels walkLevels(const fnd::ClassInfo* info) {
    Levels levels;
    for (; info != nullptr; info = info->superclass()) {
        if (const auto* level = info->extensionAs<ModelLevel>()) {
            levels.push_back({info, level});
        }
    }
    std::reverse(levels.begin(), levels.end());
    return levels;
}

// Runs `step`, catching any failure when `guarded` (the fields written or read so far stay).
template <typename F>
void runStep(bool guarded, F&& step) {
    if (!guarded) {
        step();
        return;
    }
    try {
        step();
    } catch (...) {
    }
}

// Writes one value under the key in the declared form. A none value still writes its key in the
// Text form, while TextObject leaves the key out, a difference that a check for the key's presence
// can see when reading.
void encodeValue(AnyCoder& coder, ArchiveForm form, const std::string& key,
                 const fnd::PropertyValue& value) {
    const fnd::Value& plain = value.value();
    switch (form) {
        case ArchiveForm::None:
            return;
        case ArchiveForm::Bool:
            return coder.encodeBool(plain.boolValue(), key);
        case ArchiveForm::Int32:
            return coder.encodeInt32(static_cast<int32_t>(plain.integerValue()), key);
        case ArchiveForm::Integer:
            return coder.encodeInteger(plain.integerValue(), key);
        case ArchiveForm::Float:
            return coder.encodeFloat(static_cast<float>(plain.doubleValue()), key);
        case ArchiveForm::Double:
            return coder.encodeDouble(plain.doubleValue(), key);
        case ArchiveForm::Text:
            return coder.encodeString(plain.stringOr({}), key);
        case ArchiveForm::TextObject:
            if (!value.isNone()) {
                coder.encodeObject(fnd::Value(plain.stringOr({})), key);
            }
            return;
        case ArchiveForm::Object:
            return coder.encodeObject(fnd::ArchiveValue(value), key);
        case ArchiveForm::Array:
            return coder.encodeArray(fnd::ArchiveValue(value), key);
    }
}

// The counterpart of encodeValue: a form added to one switch needs its case in the other, or a
// field would be written and not read back. TextObject shares the Object case, so the result is
// the stored object as it is, not forced into a text.
fnd::PropertyValue decodeValue(AnyCoder& coder, ArchiveForm form, const std::string& key,
                               bool isUnsigned) {
    // Stored counts and codes are never negative for an unsigned field: such a value is 0.
    auto integer = [isUnsigned](int64_t value) {
        return fnd::Value::integer(isUnsigned && value < 0 ? 0 : value);
    };
    switch (form) {
        case ArchiveForm::None:
            return {};
        case ArchiveForm::Bool:
            return fnd::Value(coder.decodeBoolForKey(key));
        case ArchiveForm::Int32:
            return integer(coder.decodeInt32ForKey(key));
        case ArchiveForm::Integer:
            return integer(coder.decodeIntegerForKey(key));
        case ArchiveForm::Float:
            return fnd::Value(static_cast<double>(coder.decodeFloatForKey(key)));
        case ArchiveForm::Double:
            return fnd::Value(coder.decodeDoubleForKey(key));
        case ArchiveForm::Text:
            return fnd::Value(coder.decodeStringForKey(key));
        case ArchiveForm::TextObject:
        case ArchiveForm::Object:
            return coder.decodeObjectForKey(key).toPropertyValue();
        case ArchiveForm::Array:
            return coder.decodeArrayForKey(key).toPropertyValue();
    }
    return {};
}

// For a reference, writes the key first and then the record, each in its own form; a form of None
// leaves that half out. A reference named "account" can so be stored by its key alone, under
// "accountPrimaryKey" unless the declaration gives another archive key.
void encodeField(const Field& field, const fnd::Object& object, AnyCoder& coder) {
    const FieldDeclaration& decl = field.decl;
    if (field.isReference && decl.keyArchiveForm != ArchiveForm::None) {
        const std::string key =
            decl.keyArchiveKey.empty() ? field.keyPropertyName() : decl.keyArchiveKey;
        encodeValue(coder, decl.keyArchiveForm, key, field.getKey(object));
    }
    if (decl.archiveForm == ArchiveForm::None) {
        return;
    }
    fnd::PropertyValue value = field.get(object);
    // Leaving the key out lets decodeField notice the absence, for a field with
    // readOnlyWhenPresent, and run the absent step instead of setting a value.
    if (decl.writeOnlyWhenPresent && value.isNone()) {
        return;
    }
    encodeValue(coder, decl.archiveForm, field.archiveKey(), value);
}

// Mirrors encodeField and works out a reference's key name by the same rule, so a change to either
// must be made in both. Without readOnlyWhenPresent, a missing key of a plain field still reaches
// the setter, with whatever the coder gives back for it.
void decodeField(const Field& field, fnd::Object& object, AnyCoder& coder) {
    const FieldDeclaration& decl = field.decl;
    if (field.isReference && decl.keyArchiveForm != ArchiveForm::None) {
        const std::string key =
            decl.keyArchiveKey.empty() ? field.keyPropertyName() : decl.keyArchiveKey;
        field.setKey(object, decodeValue(coder, decl.keyArchiveForm, key, false));
    }
    if (decl.archiveForm == ArchiveForm::None) {
        return;
    }
    const std::string& key = field.archiveKey();
    if (decl.readOnlyWhenPresent && !coder.containsValueForKey(key)) {
        // The step gets the whole object, so it can work from fields declared earlier; those
        // declared later have not been read yet.
        if (decl.absentStep) {
            decl.absentStep(object);
        }
        return;
    }
    fnd::PropertyValue value = decodeValue(coder, decl.archiveForm, key, field.isUnsigned);
    // A reference read back as none keeps the key read before it.
    if (field.isReference && value.isNone()) {
        return;
    }
    field.set(object, value);
}

// Compares class infos by address while climbing, so the object's own class counts as well as its
// bases.
bool isKindOf(const fnd::Object& object, const fnd::ClassInfo* levelInfo) {
    const fnd::ClassInfo* info = object.classInfo();
    for (; info != nullptr; info = info->superclass()) {
        if (info == levelInfo) {
            return true;
        }
    }
    return false;
}

}  // namespace

const std::string& ModelLevel::Field::archiveKey() const {
    return decl.archiveKey.empty() ? name : decl.archiveKey;
}

std::string ModelLevel::Field::columnName() const {
    if (!decl.columnName.empty()) {
        return decl.columnName;
    }
    return isReference ? keyPropertyName() : name;
}

ModelLevel::ModelLevel(std::type_index type, ModelClassFacts facts)
    : type_(type), facts_(std::move(facts)) {}

void ModelLevel::addField(Field field) {
    // Must come before the next line, which moves the field away. Once true the flag stays true,
    // and fieldsEqual uses it to skip classes that compare nothing.
    hasComparedFields_ = hasComparedFields_ || field.decl.comparedField;
    entries_.push_back({std::move(field), {}});
}

// Steps share one list with the fields, so a step runs after the fields declared before it and
// ahead of those declared after it.
void ModelLevel::addStep(Step step) {
    entries_.push_back({std::nullopt, std::move(step)});
}

// The pointers lead into the entry list, so they hold until another field or step is added, which
// may move the entries.
std::vector<const ModelLevel::Field*> ModelLevel::fields() const {
    std::vector<const Field*> found;
    for (const Entry& entry : entries_) {
        if (entry.field) {
            found.push_back(&*entry.field);
        }
    }
    return found;
}

// A reference adds two properties, its record and then its key: "account" gives "account" and
// "accountPrimaryKey". Both use the declaration's accessors, so a change made through the property
// table takes the same setter as decoding and copying.
void ModelLevel::declareProperties(fnd::PropertyTableBuilderBase& table) const {
    for (const Field* field : fields()) {
        fnd::PropertyDefinition property;
        property.name = field->name;
        property.type = field->isReference ? field->referenceTypeCode() : field->typeCode();
        if (field->elementClassName != nullptr) {
            property.elementClassName = field->elementClassName();
        }
        property.getter = field->get;
        property.setter = field->set;
        property.notifiesObservers = true;
        table.add(std::move(property));
        if (field->isReference) {
            fnd::PropertyDefinition key;
            key.name = field->keyPropertyName();
            key.type = fnd::kStringTypeCode;
            key.getter = field->getKey;
            key.setter = field->setKey;
            key.notifiesObservers = true;
            table.add(std::move(key));
        }
    }
}

// The returned reference stays good after the call. A declared class keeps its list in its own
// declaration, filled once under the once flag; other classes use a map that nothing is erased
// from, and an unordered map does not move its elements when it grows.
const std::vector<ModelLevel::Level>& ModelLevel::levelsOf(const fnd::ClassInfo* info) {
    static const Levels none;
    if (info == nullptr) {
        return none;
    }
    if (const auto* declared = info->extensionAs<ModelLevel>()) {
        std::call_once(declared->levelsOnce_, [&] { declared->levels_ = walkLevels(info); });
        return declared->levels_;
    }
    // A class registered without a declaration of its own (a hand-written subclass).
    static std::shared_mutex mutex;
    static std::unordered_map<const fnd::ClassInfo*, Levels> walked;
    {
        std::shared_lock lock(mutex);
        if (auto found = walked.find(info); found != walked.end()) {
            return found->second;
        }
    }
    std::unique_lock lock(mutex);
    // Another thread may have added the class between the two locks; try_emplace then keeps the
    // list already there, which callers may hold a reference to.
    return walked.try_emplace(info, walkLevels(info)).first->second;
}

// A guardedStep covers a single field: its failure is swallowed and the next entry still runs. A
// hand-written step has no such cover, so its failure leaves the loop and goes to the nearest
// class guard, if there is one.
void ModelLevel::encodeOwnFields(const fnd::Object& object, AnyCoder& coder) const {
    for (const Entry& entry : entries_) {
        if (entry.field) {
            runStep(entry.field->decl.guardedStep,
                    [&] { encodeField(*entry.field, object, coder); });
        } else if (entry.step.encode) {
            entry.step.encode(object, coder);
        }
    }
}

// Takes the entries in the same order as encodeOwnFields, so a decode step can build on the fields
// declared before it.
void ModelLevel::decodeOwnFields(fnd::Object& object, AnyCoder& coder) const {
    for (const Entry& entry : entries_) {
        if (entry.field) {
            runStep(entry.field->decl.guardedStep,
                    [&] { decodeField(*entry.field, object, coder); });
        } else if (entry.step.decode) {
            entry.step.decode(object, coder);
        }
    }
}

namespace {

// Each class writes its bases' keys, then its own; a class that guards its keys catches a
// failure of either, so its subclass still writes its own.
void encodeLevels(const Levels& levels, size_t count, const fnd::Object& object, AnyCoder& coder) {
    if (count == 0) {
        return;
    }
    const ModelLevel& level = *levels[count - 1].level;
    // Recursing inside the guarded call puts the bases' work under this class's guard. With levels
    // A, B, C and B alone guarding, a failure in A skips the rest of A and B's own fields, and C
    // still writes its own.
    runStep(level.facts().guardsEncoding, [&] {
        encodeLevels(levels, count - 1, object, coder);
        level.encodeOwnFields(object, coder);
    });
}

// Nests as encodeLevels does, under guardsDecoding. After a caught failure the fields already set
// keep their decoded values, and the skipped ones keep what the object held before.
void decodeLevels(const Levels& levels, size_t count, fnd::Object& object, AnyCoder& coder) {
    if (count == 0) {
        return;
    }
    const ModelLevel& level = *levels[count - 1].level;
    runStep(level.facts().guardsDecoding, [&] {
        decodeLevels(levels, count - 1, object, coder);
        level.decodeOwnFields(object, coder);
    });
}

}  // namespace

void ModelLevel::encode(const fnd::Object& object, AnyCoder& coder) {
    const Levels& levels = levelsOf(object.classInfo());
    encodeLevels(levels, levels.size(), object, coder);
}

void ModelLevel::decode(fnd::Object& object, AnyCoder& coder) {
    const Levels& levels = levelsOf(object.classInfo());
    decodeLevels(levels, levels.size(), object, coder);
}

// Overwrites the declared fields whatever they held, so it has to run before data is read into the
// object. A field without a creation default gets the value of a plainly constructed member. The
// default is a function called again for each object, so it can give a fresh value each time.
void ModelLevel::applyCreationDefaults(fnd::Object& object) {
    for (const Level& level : levelsOf(object.classInfo())) {
        for (const Entry& entry : level.level->entries_) {
            if (!entry.field) {
                continue;
            }
            const Field& field = *entry.field;
            const FieldDeclaration& decl = field.decl;
            field.set(object, decl.creationDefault ? decl.creationDefault() : field.plainValue);
        }
    }
}

// Walks the target's classes, not the source's: between two sibling classes, the copied fields of
// their common bases alone pass over. Values go through getter and setter, and fields not marked
// as copied are left as the target had them.
void ModelLevel::copyFields(fnd::Object& to, const fnd::Object& from) {
    for (const Level& level : levelsOf(to.classInfo())) {
        if (!isKindOf(from, level.info)) {
            continue;
        }
        // Straight over the entries: a copy runs for every record made, fields() allocates.
        for (const Entry& entry : level.level->entries_) {
            if (entry.field && entry.field->decl.copiedField) {
                entry.field->set(to, entry.field->get(from));
            }
        }
    }
}

bool ModelLevel::hasComparedFields(const fnd::Object& object) {
    const Levels& levels = levelsOf(object.classInfo());
    return std::any_of(levels.begin(), levels.end(),
                       [](const Level& level) { return level.level->hasComparedFields_; });
}

bool ModelLevel::fieldsEqual(const fnd::Object& a, const fnd::Object& b) {
    if (&a == &b) {
        return true;
    }
    for (const Level& level : levelsOf(a.classInfo())) {
        // Skipped before the kind check, so `b` need not belong to a class of `a` that compares
        // nothing.
        if (!level.level->hasComparedFields_) {
            continue;
        }
        if (!isKindOf(b, level.info)) {
            return false;
        }
        for (const Field* field : level.level->fields()) {
            if (field->compareValue && !(field->compareValue(a) == field->compareValue(b))) {
                return false;
            }
        }
    }
    return true;
}

// Draws on the same compareValue results as fieldsEqual, so a change to what is compared reaches
// both. Order counts: field hashes 5 and 7 give 5, then 5 * 31 + 7 = 162. Overflow wraps, as
// size_t is unsigned, and an object without compared fields hashes to 0.
size_t ModelLevel::fieldsHash(const fnd::Object& object) {
    size_t hash = 0;
    for (const Level& level : levelsOf(object.classInfo())) {
        for (const Field* field : level.level->fields()) {
            if (field->compareValue) {
                hash = hash * 31 + field->compareValue(object).hash();
            }
        }
    }
    return hash;
}

namespace {

// The facts come from the class itself, not its bases, so a name in a base's jsonWithout does not
// leave the field out of a subclass. A class without a declaration gets default facts and still
// maps its bases' fields; a null class adds no entries.
OVObjectMapping buildJSONMapping(const fnd::ClassInfo* info) {
    OVObjectMapping mapping(info);
    const auto* own = info != nullptr ? info->extensionAs<ModelLevel>() : nullptr;
    const ModelClassFacts facts = own != nullptr ? own->facts() : ModelClassFacts();
    if (facts.json == ModelClassInfo::JSONHooks::KeyOnly) {
        mapping.mapProperty("primaryKey");
        return mapping;
    }
    for (const ModelLevel::Level& level : ModelLevel::levelsOf(info)) {
        for (const Field* field : level.level->fields()) {
            const FieldDeclaration& decl = field->decl;
            // jsonWithout is matched against the declared name, so a reference is listed as
            // "account" although the property mapped is its key, "accountPrimaryKey".
            if (!decl.jsonMapped || std::find(facts.jsonWithout.begin(), facts.jsonWithout.end(),
                                              field->name) != facts.jsonWithout.end()) {
                continue;
            }
            const std::string property =
                field->isReference ? field->keyPropertyName() : field->name;
            const std::string keyPath = decl.jsonKey.empty() ? property : decl.jsonKey;
            if (decl.jsonTransformer.empty()) {
                mapping.mapKeyPath(keyPath, property);
            } else {
                mapping.mapKeyPath(keyPath, property, decl.jsonTransformer);
            }
        }
    }
    return mapping;
}

}  // namespace

OVObjectMapping ModelLevel::jsonMapping(const fnd::ClassInfo* info) {
    // Every object read or written as JSON asks for its class's mapping, so each class's is
    // built once and handed out as copies that share its entries. Nothing changes an entry
    // after it is built; its transformer is looked up here, so that threads reading the shared
    // entries never write to them. A mapping with a transformer not registered yet is not kept:
    // it is built again on the next call, as a registration may come later.
    static std::shared_mutex mutex;
    static std::unordered_map<const fnd::ClassInfo*, OVObjectMapping> built;
    {
        std::shared_lock lock(mutex);
        if (auto found = built.find(info); found != built.end()) {
            return found->second;
        }
    }
    // Built outside the lock, so two threads may build the same mapping at once; the first one
    // stored is kept and both callers get a copy of it.
    OVObjectMapping mapping = buildJSONMapping(info);
    const auto& entries = mapping.propertyMappings();
    const bool resolved = std::all_of(entries.begin(), entries.end(), [](const auto& entry) {
        return !entry->transformerName() || entry->transformerName()->empty() ||
               entry->transformer() != nullptr;
    });
    if (resolved) {
        std::unique_lock lock(mutex);
        return built.try_emplace(info, std::move(mapping)).first->second;
    }
    return mapping;
}

// Does not look at jsonWithout or at key-only hooks, so it may name keys that the class's form
// lacks; the caller has to look a key up before removing it, as ModelJSONMapping::jsonObject does.
std::vector<std::string> ModelLevel::jsonKeysOmittedWhenEmpty(const fnd::ClassInfo* info) {
    std::vector<std::string> keys;
    for (const Level& level : levelsOf(info)) {
        for (const Field* field : level.level->fields()) {
            if (field->decl.jsonMapped && field->decl.jsonOmitEmpty) {
                keys.push_back(field->decl.jsonKey.empty() ? field->name : field->decl.jsonKey);
            }
        }
    }
    return keys;
}

}  // namespace orv
