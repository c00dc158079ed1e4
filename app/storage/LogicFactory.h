#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

class BaseLogic;
class BaseProvider;

// Which logic class serves which model class. Model classes are named by their registered class
// names (fnd::ClassRegistry); the model registers its logic classes at start-up and tests
// register fakes. A model class without an entry of its own takes the entry of its nearest
// registered superclass, as a class operation is inherited; the model's root has none.
class LogicFactory {
public:
    using Maker = std::function<std::shared_ptr<BaseLogic>(
        const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)>;

    static LogicFactory& shared();

    void registerLogicClass(const std::string& modelClassName, Maker maker);
    // Logic class L is made with L(provider, objectClass).
    template <typename L>
    void registerLogicClass(const std::string& modelClassName) {
        registerLogicClass(modelClassName, [](const std::shared_ptr<BaseProvider>& provider,
                                              const std::string& objectClass) {
            return std::shared_ptr<BaseLogic>(std::make_shared<L>(provider, objectClass));
        });
    }
    void unregisterLogicClass(const std::string& modelClassName);

    // The maker that serves the model class, or an empty one.
    Maker makerForModelClass(std::string_view modelClassName) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Maker, std::less<>> makers_;
};

}  // namespace orv
