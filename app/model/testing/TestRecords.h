/*
 * Provides records that exercise the model's creation, archive, property and JSON code. Each class
 * is registered by name through an inline reference variable, which has one definition across all
 * the sources that include this header, so its registration runs once per program. The archive
 * overrides call the base class first and then handle their own keys, and the writing and reading
 * sides must use the same key texts. TestRecord archives its reference as a key alone, while
 * TestNode and TestFolder archive whole objects.
 */
#pragma once

// Small record classes of the model tree for tests: a reference-list item, an amount-bearing
// record with a lazy reference and JSON hooks, a named record that points to another (for
// shared objects and cycles), and an item with sub-items that refer back to it.

#include <memory>
#include <string>
#include <vector>

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/foundation/mapping/OVObjectMapping.h"
#include "app/model/BaseGuideObject.h"
#include "app/model/BaseModelObject.h"
#include "app/model/LazyReference.h"
#include "app/model/ModelJSONMapping.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv::testing {

// Adds nothing to its base class; it gives TestRecord a distinct registered type to refer to.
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
    // Replaces only the key inside the lazy reference; no TestItem is needed at this point.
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
        // Non-zero on purpose of telling apart: a record from create() shows 7, one from the plain
        // constructor 0.
        indexNumber_ = 7;
    }
    void encodeWithAnyCoder(AnyCoder& coder) const override {
        BaseModelObject::encodeWithAnyCoder(coder);
        // Only the key travels, so the archive holds no TestItem and a decoded record starts with
        // a bare reference.
        coder.encodeString(item_.key(), "itemPrimaryKey");
        coder.encodeInteger(indexNumber_, "indexNumber");
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        BaseModelObject::initWithAnyCoder(coder);
        item_.setKey(coder.decodeStringForKey("itemPrimaryKey"));
        indexNumber_ = coder.decodeIntegerForKey("indexNumber");
    }

    ORV_DECLARE_PROPERTIES(TestRecord) {
        // Registered through its accessors because the key lives inside item_ and there is no
        // string member to point to.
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
    // An owning pointer: nodes linked in a ring keep each other alive until one next is reset, so
    // a test that builds a cycle has to break it to free the nodes.
    std::shared_ptr<BaseObject> next;

    void encodeWithAnyCoder(AnyCoder& coder) const override {
        BaseSyncObject::encodeWithAnyCoder(coder);
        // The last node of a chain writes no key at all.
        if (next) {
            coder.encodeObject(fnd::ArchiveValue(next), "next");
        }
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        BaseSyncObject::initWithAnyCoder(coder);
        // Asks for BaseObject, so the target may be another record class than TestNode.
        next = coder.decodeObjectOfClass<BaseObject>("next");
    }
};

inline const fnd::ClassInfo& testNodeClass =
    fnd::registerClass<TestNode, BaseSyncObject>("TestNode");

// A reference-list item with sub-items, as categories have them: the parent holds its
// children, each child refers back to it through a back reference. Both travel in archives:
// the parent as an object ("parentCategory", with its key as "parentPrimaryKey"), the children
// as a list ("categoryArray").
class TestFolder : public BaseGuideObject {
public:
    static std::shared_ptr<TestFolder> create() { return createInstance<TestFolder>(); }

    std::shared_ptr<TestFolder> parent() const { return parent_.get(); }
    const std::string& parentPrimaryKey() const { return parent_.key(); }
    const std::vector<std::shared_ptr<TestFolder>>& children() const { return children_; }
    // The child must not be null, and this folder must already be owned by a shared_ptr, as one
    // from create() is, or shared_from_this fails. Duplicates are not checked: adding a child
    // twice lists it twice.
    void addChild(const std::shared_ptr<TestFolder>& child) {
        children_.push_back(child);
        child->parent_.set(std::static_pointer_cast<TestFolder>(shared_from_this()));
    }

    void encodeWithAnyCoder(AnyCoder& coder) const override {
        BaseGuideObject::encodeWithAnyCoder(coder);
        coder.encodeString(parent_.key(), "parentPrimaryKey");
        // The key above is written in either case; the object follows only while the reference
        // yields a parent. A parent and its children then refer to each other within one archive.
        if (auto parent = parent_.get()) {
            coder.encodeObject(fnd::ArchiveValue(parent), "parentCategory");
        }
        coder.encodeArray(fnd::ArchiveValue(children_), "categoryArray");
    }
    void initWithAnyCoder(AnyCoder& coder) override {
        BaseGuideObject::initWithAnyCoder(coder);
        // The key is read on its own, so it is known even when the archive has no parent object.
        parent_.setKey(coder.decodeStringForKey("parentPrimaryKey"));
        if (auto parent = coder.decodeObjectOfClass<TestFolder>("parentCategory")) {
            parent_.set(std::move(parent));
        }
        // Does not link the children to this folder; each child takes its parent from its own
        // "parentCategory" entry.
        children_ = coder.decodeObjectsOfClass<TestFolder>("categoryArray");
    }

private:
    // The parent owns its children through children_. An owning pointer here as well would form a
    // cycle that is never freed.
    BackReference<TestFolder> parent_;
    std::vector<std::shared_ptr<TestFolder>> children_;
};

inline const fnd::ClassInfo& testFolderClass =
    fnd::registerClass<TestFolder, BaseGuideObject>("TestFolder");

}  // namespace orv::testing
