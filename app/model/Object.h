#pragma once

#include <memory>

#include "app/Common/AnyCoder/AnyCoding.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Object.h"

namespace orv {

class AnyCoder;

// The root of the model's records and journal entries: the archive hooks.
//
// Every class of the tree has two ways to be made, kept apart on purpose:
// - the plain constructor, which sets no defaults and consults nothing: the archivers and the
//   class registry use it, and decoding (initWithAnyCoder) fills what the archive holds, so a
//   decoded record keeps its archived key and every key the archive lacks reads as 0, false,
//   "" or none;
// - create() (the record's `init`), which runs applyCreationDefaults: a new primary key, the
//   open profile's defaults, the current date.
// The same encodeWithAnyCoder / initWithAnyCoder serve the dictionary archive and the keyed
// archive (AnyCoding forwards the latter through a keyed-form AnyCoder).
class Object : public fnd::Object, public AnyCoding {
public:
    Object() = default;

    // Writes the record's keys, each class after its base's; the root writes nothing.
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    // Reads the record's keys into a plainly constructed object; the root reads nothing.
    void initWithAnyCoder(AnyCoder& coder) override;

    // The creation defaults of the class (each class runs its base's first).
    virtual void applyCreationDefaults();
    // Whether the object was made by create() (or had its defaults applied since).
    bool creationDefaultsApplied() const { return creationDefaultsApplied_; }

    ORV_DECLARE_PROPERTIES(Object);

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
