#pragma once

// Small record classes of the model tree for tests: a reference-list item, an amount-bearing
// record with a lazy reference and JSON hooks, a named record that points to another (for
// shared objects and cycles, written by hand), and an item with sub-items that refer back to
// it. registerTestRecordClasses() declares them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/LazyReference.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv::testing {

class TestItem : public BaseGuideObject {
    ORV_MODEL(TestItem, BaseGuideObject);

public:
    static std::shared_ptr<TestItem> create() { return createInstance<TestItem>(); }
};

class TestRecord : public BaseModelObject, public ModelJSONMapping {
    ORV_MODEL(TestRecord, BaseModelObject);

public:
    ORV_REFERENCE(TestItem, item, setItem, keyAsText().json());
    ORV_FIELD(int64_t, indexNumber, setIndexNumber, asInteger().byDefault(7));

    static std::shared_ptr<TestRecord> create() { return createInstance<TestRecord>(); }
};

// Written by hand, as a class that does not declare its fields may be.
class TestNode : public BaseSyncObject {
public:
    std::shared_ptr<BaseObject> next;

    void encodeWithAnyCoder(AnyCoder& coder) const override {
        BaseSyncObject::encodeWithAnyCoder(coder);
        if (next) {
            coder.encodeObject(fnd::ArchiveValue(next), "next");
        }
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        BaseSyncObject::initWithAnyCoder(coder);
        next = coder.decodeObjectOfClass<BaseObject>("next");
    }
};

// A reference-list item with sub-items, as categories have them: the parent holds its
// children, each child refers back to it through a back reference. Both travel in archives:
// the parent as an object ("parentCategory", with its key as "parentPrimaryKey"), the children
// as a list ("categoryArray").
class TestFolder : public BaseGuideObject {
    ORV_MODEL(TestFolder, BaseGuideObject);

public:
    ORV_BACK_REFERENCE(TestFolder, parent, setParent,
                       keyAsText().withObject("parentCategory").whenPresent());
    ORV_FIELD(std::vector<std::shared_ptr<TestFolder>>, children, setChildren,
              asArray("categoryArray"));

    static std::shared_ptr<TestFolder> create() { return createInstance<TestFolder>(); }

    void addChild(const std::shared_ptr<TestFolder>& child) {
        children_.push_back(child);
        child->setParent(std::static_pointer_cast<TestFolder>(shared_from_this()));
    }
};

// Online banking's category record of an imported transaction, as records read it: through its
// logic and its property table. It answers to the name the model looks it up by.
class TestOnlineCategory : public BaseObject {
    ORV_MODEL(TestOnlineCategory, BaseObject);

public:
    ORV_FIELD(std::optional<std::string>, category, setCategory, asTextObject());
    ORV_FIELD(std::optional<std::string>, transactionId, setTransactionId, asTextObject());

    static std::shared_ptr<TestOnlineCategory> create() {
        return createInstance<TestOnlineCategory>();
    }
    std::string className() const override { return "OBCategoryObject"; }
};

// Declares the test program's record classes; its main calls this after the model's start-up.
inline void registerTestRecordClasses() {
    declareModelClass<TestItem>();
    declareModelClass<TestRecord>();
    declareModelClass<TestFolder>();
    declareModelClass<TestOnlineCategory>();
    fnd::registerClass<TestNode, BaseSyncObject>("TestNode");
}

}  // namespace orv::testing
