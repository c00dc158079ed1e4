#include "platform/foundation/PropertyValue.h"

#include <ostream>

namespace fnd {

PropertyValue::PropertyValue(ObjectPtr object) : kind_(Kind::Object), object_(std::move(object)) {}

PropertyValue::PropertyValue(std::vector<ObjectPtr> objects)
    : kind_(Kind::Objects), objects_(std::move(objects)) {}

bool PropertyValue::isNone() const {
    switch (kind_) {
        case Kind::Value:
            return value_.isNull();
        case Kind::Object:
            return object_ == nullptr;
        case Kind::Objects:
            return false;
    }
    return true;
}

const fnd::Value& PropertyValue::value() const {
    static const fnd::Value null;
    return kind_ == Kind::Value ? value_ : null;
}

bool operator==(const PropertyValue& a, const PropertyValue& b) {
    if (a.isNone() && b.isNone()) {
        return true;
    }
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
        case PropertyValue::Kind::Value:
            return a.value_ == b.value_;
        case PropertyValue::Kind::Object:
            return a.object_ == b.object_;
        case PropertyValue::Kind::Objects:
            return a.objects_ == b.objects_;
    }
    return false;
}

std::string PropertyValue::description() const {
    switch (kind_) {
        case Kind::Value:
            return value_.description();
        case Kind::Object:
            return object_ ? object_->description() : "(null)";
        case Kind::Objects: {
            std::string text = "(";
            for (size_t i = 0; i < objects_.size(); ++i) {
                text += (i ? ", " : "") + (objects_[i] ? objects_[i]->description() : "(null)");
            }
            return text + ")";
        }
    }
    return {};
}

void PrintTo(const PropertyValue& value, std::ostream* os) {
    *os << value.description();
}

}  // namespace fnd
