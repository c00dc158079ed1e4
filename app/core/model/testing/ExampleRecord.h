#pragma once

// The worked example of adding a model class (README.md, "Adding a model class"): two fields
// and a reference, declared once each, and the class's one declaration.

#include <memory>
#include <optional>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/model/testing/TestRecords.h"

namespace orv::testing {

class ExampleRecord : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(ExampleRecord, BaseSyncObject);

public:
    ORV_FIELD(double, weight, setWeight, asDouble().json().byDefault(1.5));
    ORV_FIELD(std::optional<fnd::Date>, madeOn, setMadeOn, asObject().whenPresent().jsonSeconds());
    ORV_REFERENCE(TestItem, shelf, setShelf, keyAsText().json());

    static std::shared_ptr<ExampleRecord> create() { return createInstance<ExampleRecord>(); }
};

// A library's start-up function has this one line for each of its classes.
inline void registerExampleRecordClass() {
    declareModelClass<ExampleRecord>({.table = "exampleRecord", .logic = "ExampleRecordLogic"});
}

}  // namespace orv::testing
