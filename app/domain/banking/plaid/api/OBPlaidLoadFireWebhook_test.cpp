/*
 * Runs the blocking call against a client with a fixed reply, and for each row checks the returned
 * bool, the body sent and the error line.
 */
#include "app/domain/banking/plaid/api/OBPlaidLoadFireWebhook.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/banking/plaid/api/testing/PlaidFixedReplyClient.h"

namespace orv {
namespace {

TEST(OBPlaidLoadFireWebhookTest, ThePlaidAnswerOrFalseWithAnErrorLine) {
    struct Case {
        std::optional<std::string> reply;
        bool plainReply;
        bool fired;
        bool logged;
    };
    // The second row is a good reply without "webhook_fired": false, but nothing logged. In the
    // third the error outweighs the true beside it. The fourth repeats the first row's JSON with
    // `plainReply` set and expects false with an error line.
    const Case cases[] = {
        {R"({"Status":0,"Response":{"webhook_fired":true},"Error":null})", false, true, false},
        {R"({"Status":0,"Response":{"item":{}},"Error":null})", false, false, false},
        {R"({"Status":1,"Response":{"webhook_fired":true},"Error":{"ErrorType":"ObBase/ProviderError","Message":"m"}})",
         false, false, true},
        {R"({"Status":0,"Response":{"webhook_fired":true},"Error":null})", true, false, true},
        {std::nullopt, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.value_or("transport failure"));
        testing::LogCapture log;
        auto client = std::make_shared<testing::PlaidFixedReplyClient>(c.reply, c.plainReply);
        EXPECT_EQ(OBPlaidLoadFireWebhook::fireWebhookWithItemId("item-1", WebhookCode::syncUpdatesAvailable, client),
                  c.fired);
        // Stops here on a wrong count, since the next line reads the first body.
        ASSERT_EQ(client->bodies.size(), 1u);
        const auto& parameters = *client->bodies[0]["Parameters"].dictionary();
        EXPECT_EQ(parameters.at("webhook_code"), fnd::Value("SYNC_UPDATES_AVAILABLE"));
        EXPECT_EQ(parameters.at("webhook_type"), fnd::Value("ITEM"));
        // The log shows the code as its number, 4, while the body carries its text. A flag of 0 is
        // expected where nothing is logged.
        const uint64_t flag = log.flagOf("OBPlaidLoadFireWebhook: itemId: item-1, webhookCode: 4, error: ");
        EXPECT_EQ(flag, c.logged ? kLogFlagError : 0u);
    }
}

}  // namespace
}  // namespace orv
