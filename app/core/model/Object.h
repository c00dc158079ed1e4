#pragma once

#include <memory>

#include "app/core/model/archive/AnyCoding.h"
#include "app/core/model/ModelFields.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Object.h"

namespace orv {

class AnyCoder;

// The root of the model's records and journal entries: the archive hooks, and the operations
// every declared class shares (ModelFields.h): archiving, creation defaults and observation of
// the declared fields.
//
// Every class of the tree has two ways to be made, kept apart on purpose:
// - the plain constructor, which sets no defaults and consults nothing: the archivers and the
//   class registry use it, and decoding (initWithAnyCoder) fills what the archive holds, so a
//   decoded record keeps its archived key and every key the archive lacks reads as 0, false,
//   "" or none;
// - create() (the record's `init`), which runs applyCreationDefaults: every declared field's
//   value in create() (a new primary key, the open profile's defaults, the current date).
// The same encodeWithAnyCoder / initWithAnyCoder serve the dictionary archive and the keyed
// archive (AnyCoding forwards the latter through a keyed-form AnyCoder).
//
// Declared fields announce their changes to key-value observers (fnd::KeyValueObservable),
// setters, key-value setting and decoding alike.
class Object : public fnd::Object, public fnd::KeyValueObservable, public AnyCoding {
    ORV_MODEL(Object, fnd::Object);

public:
    Object() = default;

    // Writes the declared fields of the record's classes, each class after its base's; a class
    // that writes more overrides this and calls it first.
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    // Reads them back into a plainly constructed object, in the same order.
    void initWithAnyCoder(AnyCoder& coder) override;

    // The creation defaults of every declared field (a class with more overrides this and
    // calls it first).
    virtual void applyCreationDefaults();
    // Whether the object was made by create() (or had its defaults applied since).
    bool creationDefaultsApplied() const { return creationDefaultsApplied_; }

    // A class that declares compared fields compares (and hashes) by them; any other by
    // identity.
    bool isEqual(const fnd::Object& other) const override;
    size_t hash() const override;

    // The class's table ("You must override 'tableName' in a subclass" when it has none), from
    // the model's class table.
    static std::string tableName(const std::string& className);

    // A new object with its creation defaults.
    template <typename T>
    static std::shared_ptr<T> createInstance() {
        auto object = std::make_shared<T>();
        object->applyCreationDefaults();
        return object;
    }

private:
    bool creationDefaultsApplied_ = false;
};

}  // namespace orv
