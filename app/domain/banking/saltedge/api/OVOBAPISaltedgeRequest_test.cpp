/*
 * Checks the envelope through two small request classes, one leaving the parameters at their
 * default and one overriding them, and compares whole dictionaries so that a missing or extra key
 * fails. A separate table checks how a bank source number becomes a provider type and a log name.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"

#include <gtest/gtest.h>

#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"

namespace orv {
namespace {

// A call without parameters on the plain path, shaped as "Providers/ListFile".
class ListFileShapedRequest : public OVOBAPISaltedgeRequest {
public:
    using OVOBAPISaltedgeRequest::OVOBAPISaltedgeRequest;
    std::string resourcePath() const override { return kPathRequestToProvider; }
    std::string apiRequest() const override { return "Providers/ListFile"; }
};

// A call with parameters on the "/a" path, shaped as "Transaction/Duplicate".
class DuplicateShapedRequest : public OVOBAPISaltedgeRequest {
public:
    DuplicateShapedRequest(OVOnlineBankingAPIProviderType type, std::vector<std::string> ids)
        : OVOBAPISaltedgeRequest(std::move(type)), ids_(std::move(ids)) {}
    std::string resourcePath() const override { return kPathRequestToProviderOne; }
    std::string apiRequest() const override { return "Transaction/Duplicate"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override {
        // The ids are copied rather than moved out of ids_, since this const method may be called
        // more than once for one request.
        fnd::Value::Array ids(ids_.begin(), ids_.end());
        return fnd::Value::Dictionary{{"transaction_ids", fnd::Value(std::move(ids))}};
    }

private:
    std::vector<std::string> ids_;
};

TEST(SaltedgeEnvelopeTest, CallWithoutParametersHasExactlyProviderAndRequest) {
    const ListFileShapedRequest request("Saltedge");
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.resourcePath(), "/ob/request-to-provider");
    const auto body = request.parameters();
    EXPECT_EQ(body, (fnd::Value::Dictionary{{"Provider", "Saltedge"},
                                            {"APIRequest", "Providers/ListFile"}}));
    // The base reply reads Salt Edge's errors.
    const auto reply = request.responseClass()();
    // responseClass() gives a factory, and the second pair of parentheses makes the reply. The
    // cast then tells the base reply class from an unrelated one.
    EXPECT_NE(std::dynamic_pointer_cast<OVOBAPISaltedgeProviderBaseResponse>(reply), nullptr);
}

TEST(SaltedgeEnvelopeTest, CallParametersGoUnderParameters) {
    const DuplicateShapedRequest request("SaltedgePartners", {"7", "8"});
    EXPECT_EQ(request.method(), "POST");
    EXPECT_EQ(request.resourcePath(), "/ob/request-to-provider/a");
    // The ids stay texts in the body: "7" and "8", not numbers.
    EXPECT_EQ(request.parameters(),
              (fnd::Value::Dictionary{
                  {"Provider", "SaltedgePartners"},
                  {"APIRequest", "Transaction/Duplicate"},
                  {"Parameters", fnd::Value::dictionary({{"transaction_ids",
                                                          fnd::Value::array({"7", "8"})}})}}));
}

TEST(SaltedgeHelperTest, ProviderTypeAndLogNameBySource) {
    struct SourceCase {
        OBBankSource source;
        const char* providerType;
        const char* logName;
    };
    // Sources 1 and 2 have names of their own. The other numbers tried here, 0, 3 and -1, fall
    // back to "Saltedge" as provider type, while the log name says that no type is set, so the
    // fallback stays visible in the log.
    const std::vector<SourceCase> cases = {
        {1, "Saltedge", "SaltedgeProvider"},
        {2, "SaltedgePartners", "SaltedgePartnersProvider"},
        {0, "Saltedge", "Provider type does not set"},
        {3, "Saltedge", "Provider type does not set"},
        {-1, "Saltedge", "Provider type does not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const OBSaltedgeHelper helper{OBSaltedgeHelper::defaultSupportedLocales(), c.source};
        EXPECT_EQ(helper.providerType(), c.providerType);
        EXPECT_EQ(saltedgeProviderTypeForBankSource(c.source), c.providerType);
        EXPECT_EQ(helper.logName(), c.logName);
        // For source 1 the text is "SaltedgeProvider: Start".
        EXPECT_EQ(helper.logText("Start"), std::string(c.logName) + ": Start");
    }
    // Vectors compare element by element, so the order of the locales is checked too, not just the
    // set.
    EXPECT_EQ(OBSaltedgeHelper::defaultSupportedLocales(),
              (std::vector<std::string>{"uk", "bg", "de", "pl", "en", "ru", "ro", "nl", "it", "he",
                                        "es", "pt-BR"}));
}

}  // namespace
}  // namespace orv
