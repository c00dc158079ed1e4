#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/intents/Object.h"

namespace in {

// How a parameter's value was settled when the intent is run: resolved to one object, to be
// chosen among several, to be confirmed, or not settled.
class ObjectResolutionResult {
public:
    enum class Kind { success, disambiguation, confirmationRequired, needsValue, notRequired,
                      unsupported };

    static std::shared_ptr<ObjectResolutionResult> successWithResolvedObject(
        std::shared_ptr<Object> resolved) {
        return make(Kind::success, {std::move(resolved)});
    }
    static std::shared_ptr<ObjectResolutionResult> disambiguationWithObjectsToDisambiguate(
        std::vector<std::shared_ptr<Object>> objects) {
        return make(Kind::disambiguation, std::move(objects));
    }
    static std::shared_ptr<ObjectResolutionResult> confirmationRequiredWithObjectToConfirm(
        std::shared_ptr<Object> object) {
        return make(Kind::confirmationRequired, {std::move(object)});
    }
    static std::shared_ptr<ObjectResolutionResult> needsValue() { return make(Kind::needsValue, {}); }
    static std::shared_ptr<ObjectResolutionResult> notRequired() {
        return make(Kind::notRequired, {});
    }
    static std::shared_ptr<ObjectResolutionResult> unsupported() {
        return make(Kind::unsupported, {});
    }

    virtual ~ObjectResolutionResult() = default;

    Kind kind() const { return kind_; }
    // The resolved, offered or to-be-confirmed objects; none for the other kinds.
    const std::vector<std::shared_ptr<Object>>& objects() const { return objects_; }

protected:
    ObjectResolutionResult(Kind kind, std::vector<std::shared_ptr<Object>> objects)
        : kind_(kind), objects_(std::move(objects)) {}

private:
    static std::shared_ptr<ObjectResolutionResult> make(
        Kind kind, std::vector<std::shared_ptr<Object>> objects) {
        return std::shared_ptr<ObjectResolutionResult>(
            new ObjectResolutionResult(kind, std::move(objects)));
    }

    Kind kind_;
    std::vector<std::shared_ptr<Object>> objects_;
};

}  // namespace in
