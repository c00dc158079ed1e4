#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/intents/Object.h"

namespace in {

// A request the system configures or runs, with named parameters that hold objects. Its
// parameters' JSON ({"<name>": {object fields}, ...}) is what a configured widget keeps.
class Intent {
public:
    virtual ~Intent() = default;

    // The object of a parameter; none when it is not set.
    std::shared_ptr<Object> parameter(const std::string& name) const;
    // Setting none clears the parameter.
    void setParameter(const std::string& name, std::shared_ptr<Object> value);
    const std::map<std::string, std::shared_ptr<Object>>& parameters() const {
        return parameters_;
    }

    std::string parametersJSON() const;
    // Replaces the parameters with those of `text`. A parameter the intent does not declare
    // is passed over, a null one is unset; false, changing nothing, when the text is no JSON
    // object or a declared parameter does not decode.
    bool setParametersJSON(std::string_view text);

protected:
    // An empty object of the type of a declared parameter; none for a name the intent does not
    // declare.
    virtual std::shared_ptr<Object> makeParameterObject(const std::string& name) const = 0;

private:
    std::map<std::string, std::shared_ptr<Object>> parameters_;
};

}  // namespace in
