#pragma once

// Small record classes of the model tree for tests: a reference-list item, an amount-bearing
// record with a lazy reference and JSON hooks, and a named record that points to another
// (for shared objects and cycles).

#include <memory>
#include <string>

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/foundation/mapping/OVObjectMapping.h"
#include "app/model/BaseGuideObject.h"
#include "app/model/BaseModelObject.h"
#include "app/model/LazyReference.h"
#include "app/model/ModelJSONMapping.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv::testing {

class TestItem : public BaseGuideObject {
public:
    static std::shared_ptr<TestItem> create() { return createInstance<TestItem>(); }
};

inline const fnd::ClassInfo& testItemClass =
    fnd::registerClass<TestItem, BaseGuideObject>("TestItem");

class TestRecord : public BaseModelObject, public ModelJSONMapping {
public:
    static std::shared_ptr<TestRecord> create() { return createInstance<TestRecord>(); }

    const std::string& itemPrimaryKey() const { return item_.key(); }
    void setItemPrimaryKey(std::string key) { item_.setKey(std::move(key)); }
    std::shared_ptr<TestItem> item() const { return item_.get(); }
    void setItem(std::shared_ptr<TestItem> item) { item_.set(std::move(item)); }

    int64_t indexNumber() const { return indexNumber_; }
    void setIndexNumber(int64_t index) { indexNumber_ = index; }

    OVObjectMapping jsonObjectMapping() const override {
        return OVObjectMapping::mappingForClass<TestRecord>([](OVObjectMapping& m) {
            m.mapPropertiesFromArray({"primaryKey", "name", "sum", "itemPrimaryKey"});
        });
    }

    void applyCreationDefaults() override {
        BaseModelObject::applyCreationDefaults();
        indexNumber_ = 7;
    }
    void encodeWithAnyCoder(AnyCoder& coder) const override {
        BaseModelObject::encodeWithAnyCoder(coder);
        coder.encodeString(item_.key(), "itemPrimaryKey");
        coder.encodeInteger(indexNumber_, "indexNumber");
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        BaseModelObject::initWithAnyCoder(coder);
        item_.setKey(coder.decodeStringForKey("itemPrimaryKey"));
        indexNumber_ = coder.decodeIntegerForKey("indexNumber");
    }

    ORV_DECLARE_PROPERTIES(TestRecord) {
        p.add("itemPrimaryKey", &TestRecord::itemPrimaryKey, &TestRecord::setItemPrimaryKey);
        p.add("indexNumber", &TestRecord::indexNumber_);
    }

private:
    LazyReference<TestItem> item_;
    int64_t indexNumber_ = 0;
};

inline const fnd::ClassInfo& testRecordClass =
    fnd::registerClass<TestRecord, BaseModelObject>("TestRecord");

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

inline const fnd::ClassInfo& testNodeClass =
    fnd::registerClass<TestNode, BaseSyncObject>("TestNode");

}  // namespace orv::testing
