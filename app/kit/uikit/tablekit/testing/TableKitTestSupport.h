#pragma once

// What the table kit's tests share: recovery options and connections as
// online banking will hand them over, and golden file helpers.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/kit/uikit/tablekit/ErrorRecoveryOptionProtocol.h"
#include "app/kit/uikit/tablekit/OBConnectionProtocol.h"
#include "platform/graphics/testing/GoldenImage.h"

namespace orv::testing {

// A recovery option that counts how often it ran.
class CountingRecoveryOption : public ErrorRecoveryOptionProtocol {
public:
    CountingRecoveryOption(uint64_t type, std::string title)
        : type_(type), title_(std::move(title)) {}
    static std::shared_ptr<CountingRecoveryOption> ordinary(std::string title) {
        return std::make_shared<CountingRecoveryOption>(kOrdinaryType, std::move(title));
    }
    static std::shared_ptr<CountingRecoveryOption> contactSupport() {
        return std::make_shared<CountingRecoveryOption>(kContactSupportType, "Contact Support");
    }

    uint64_t type() const override { return type_; }
    std::string title() const override { return title_; }
    void recovery() override { ++runs; }

    int runs = 0;

private:
    uint64_t type_;
    std::string title_;
};

struct FakeConnection : OBConnectionProtocol {
    std::string bank;
    std::string provider;
    std::string code;
    FakeConnection(std::string b, std::string p, std::string c)
        : bank(std::move(b)), provider(std::move(p)), code(std::move(c)) {}
    std::string bankName() const override { return bank; }
    std::string serviceProviderId() const override { return provider; }
    std::string status() const override { return code; }
};

inline std::filesystem::path tableKitGolden(const std::string& name) {
    return cg::testing::sourcePath("app/kit/uikit/tablekit/testing/goldens") / name;
}

// Compares a text with its golden file (rewritten with ORVANE_UPDATE_GOLDENS).
inline std::string tableKitGoldenText(const std::string& name, const std::string& actual) {
    const auto path = tableKitGolden(name);
    if (std::getenv("ORVANE_UPDATE_GOLDENS")) {
        std::ofstream(path) << actual;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace orv::testing
