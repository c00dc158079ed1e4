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
// names (fnd::ClassRegistry). Two kinds of entries meet here:
// - a model class's declaration names its logic class (setLogicClassName), and the library
//   that defines a logic class registers how it is made, under its name (registerLogic), each
//   at its own start-up, so neither has to know the other;
// - a maker registered for a model class directly (registerLogicClass; tests register fakes)
//   wins over its named logic class.
// A model class with neither takes the entry of its nearest registered superclass, as a class
// operation is inherited; a class that names a logic class not made here has none.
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

    // The logic class that serves the model class (empty clears it).
    void setLogicClassName(const std::string& modelClassName, std::string logicClassName);
    // The logic class named for the model class itself; empty when none.
    std::string logicClassName(std::string_view modelClassName) const;
    // How the named logic class is made; an empty maker unregisters it.
    void registerLogic(const std::string& logicClassName, Maker maker);
    template <typename L>
    void registerLogic(const std::string& logicClassName) {
        registerLogic(logicClassName, [](const std::shared_ptr<BaseProvider>& provider,
                                         const std::string& objectClass) {
            return std::shared_ptr<BaseLogic>(std::make_shared<L>(provider, objectClass));
        });
    }

    // The maker that serves the model class, or an empty one.
    Maker makerForModelClass(std::string_view modelClassName) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Maker, std::less<>> makers_;
    std::map<std::string, std::string, std::less<>> logicNames_;
    std::map<std::string, Maker, std::less<>> logicMakers_;
};

}  // namespace orv
