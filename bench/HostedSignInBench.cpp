// orvane-cloud's hosted sign-in in process (SQLite store): one complete headless sign-in as the
// application makes it (the web session: authorize, the provider's page, its form submitted,
// the redirect to the callback; then the code exchanged at "/oauth2/token" and GetId with the
// id token, through the URL session) against the same five HTTPS requests made bare with
// libcurl, in the same run. Both open their connections anew each sign-in (the web session
// has a URL session and cookies of its own; the exchange its own session too), so both pay the
// same handshakes. "ratio" is the first's time over the second's (the goal is 3 or less).

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/web/WebAuthenticationSession.h"
#include "server/common/CloudServer.h"
#include "server/identity/HostedSignInService.h"
#include "server/identity/IdentityService.h"
#include "server/identity/UserPoolService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

// Runs a cloud server in this process on a temporary folder, with the identity, user pool and
// hosted sign-in services registered on it, and signs in to it in two ways by turns. In both, the
// authorize request leads to a redirect that carries a code, the code buys an id token, and the id
// token is sent to GetId. The two ways share the URL, the request bodies and the server's CA file,
// so they differ only in the client code around the requests. One untimed sign-in of each kind has
// to succeed before timing starts.
constexpr const char* kHostedBenchPool = "local-1:00000000-0000-4000-8000-0000000001b5";
constexpr const char* kHostedBenchUserPool = "local-1_h5b3e7c1a2";
constexpr const char* kHostedBenchClient = "hostedbench000000000000001";
// A PKCE pair (openssl dgst -sha256 -binary of the verifier, base64url).
constexpr const char* kHostedBenchVerifier = "dBjftJeZ4CVP-mJ92K1V7vXa4Xcn2mJPKANvxQyY7T0";
// The challenge goes out with the authorize request and the verifier with the token request. Under
// S256 the challenge is the hash of the verifier, so the two constants can only be changed
// together.
constexpr const char* kHostedBenchChallenge = "qzxCxzhEEBbl2yowBt5VAQBw_dTnK_VyqJG7WgsPepA";
constexpr int kHostedSignIns = 20;

using nlohmann::json;
using orv::bench::BenchHttpsConnection;

double hostedSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string hostedQueryValue(const std::string& url, const std::string& name) {
    const size_t at = url.find(name + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 1;
    return url.substr(start, url.find('&', start) - start);
}

std::string hostedAuthorizeURL(const std::string& origin) {
    return origin + "/oauth2/authorize?response_type=code&client_id=" + kHostedBenchClient +
           "&redirect_uri=ova%3A%2F%2Fcallback&state=bench&scope=openid%20email%20profile"
           "%20aws.cognito.signin.user.admin&identity_provider=Google&code_challenge=" +
           kHostedBenchChallenge + "&code_challenge_method=S256";
}

// The redirect_uri must repeat the one in the authorize request, as OAuth ties the code to it. The
// code is inserted as it stood in the callback URL, so it needs no second encoding.
std::string hostedTokenBody(const std::string& code) {
    return std::string("grant_type=authorization_code&client_id=") + kHostedBenchClient +
           "&code=" + code + "&redirect_uri=ova%3A%2F%2Fcallback&code_verifier=" +
           kHostedBenchVerifier;
}

std::string hostedGetIdBody(const std::string& provider, const std::string& idToken) {
    return json{{"IdentityPoolId", kHostedBenchPool}, {"Logins", {{provider, idToken}}}}.dump();
}

// A request of the URL session, waited for.
std::string hostedSend(fnd::URLSession& session, fnd::URLRequest request) {
    // A promise cannot be copied, so the callback shares it through a pointer, which also keeps it
    // alive until the callback is done. The callback has to run on another thread, because get()
    // blocks this one without turning its run loop.
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    session
        .dataTaskWithRequest(std::move(request),
                             [promise](const std::optional<fnd::Data>& body, const auto&, const auto&) {
                                 promise->set_value(body ? body->toString() : std::string());
                             })
        ->resume();
    return future.get();
}

// The application's way: the web session, then the exchange and GetId on a URL session.
bool hostedAppSignIn(const std::string& origin, const std::string& ca,
                     const std::shared_ptr<ui::Window>& window, const std::string& provider) {
    std::optional<std::string> callback;
    bool done = false;
    auto session = web::WebAuthenticationSession::sessionWithCallbackURI(
        "ova://callback",
        [&](const std::optional<std::string>& url, const std::optional<fnd::Error>&) {
            callback = url;
            done = true;
        },
        ca);
    session->setPresentationWindow(window);
    session->start(hostedAuthorizeURL(origin));
    // The completion arrives on this thread, so the run loop is turned until it sets done;
    // blocking on a future here would keep it from ever running. A failure or the time limit
    // leaves callback empty, and the sign-in returns false.
    fnd::RunLoop::main().runUntil([&] { return done; }, 30);
    if (!callback) return false;
    fnd::URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile = ca;
    auto urlSession = fnd::URLSession::sessionWithConfiguration(configuration);
    auto token = fnd::URLRequest::requestWithURL(origin + "/oauth2/token", "POST");
    token.setValue("application/x-www-form-urlencoded", "Content-Type");
    token.httpBody = fnd::Data::fromString(hostedTokenBody(hostedQueryValue(*callback, "code")));
    // With exceptions switched off, an empty or malformed reply parses to a discarded value, for
    // which contains() is false, so a failed exchange ends in a plain false.
    const json tokens = json::parse(hostedSend(*urlSession, std::move(token)), nullptr, false);
    if (!tokens.contains("id_token")) return false;
    auto getId = fnd::URLRequest::requestWithURL(origin + "/", "POST");
    getId.setValue("application/x-amz-json-1.1", "Content-Type");
    // The AWS JSON protocol names the action in this header, which is why the request goes to the
    // bare "/" path.
    getId.setValue("AWSCognitoIdentityService.GetId", "X-Amz-Target");
    getId.httpBody = fnd::Data::fromString(hostedGetIdBody(provider, tokens["id_token"]));
    return json::parse(hostedSend(*urlSession, std::move(getId)), nullptr, false).contains("IdentityId");
}

// The same five requests, bare.
bool hostedBareSignIn(const std::string& origin, const std::string& ca, const std::string& provider) {
    BenchHttpsConnection pages(ca);
    if (pages.perform(hostedAuthorizeURL(origin)) != 302) return false;
    char* location = nullptr;
    curl_easy_getinfo(pages.handle(), CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) return false;
    // The URL from curl_easy_getinfo belongs to the handle and lasts only until its next transfer,
    // so it is copied before the page is requested.
    const std::string pageURL = location;
    if (pages.perform(pageURL) != 200) return false;
    std::string form = "request_token=" + hostedQueryValue(pageURL, "request_token") +
                       "&identity=0&action=approve";
    if (pages.perform(origin + "/fake/Google", &form) != 302) return false;
    curl_easy_getinfo(pages.handle(), CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) return false;
    // This second redirect points at the "ova" callback, which is not fetched: only its code is
    // needed.
    const std::string code = hostedQueryValue(location, "code");
    BenchHttpsConnection api(ca);
    std::string body = hostedTokenBody(code);
    if (api.perform(origin + "/oauth2/token", &body) != 200) return false;
    const json tokens = json::parse(api.reply(), nullptr, false);
    if (!tokens.contains("id_token")) return false;
    // Set only now, because these headers belong to GetId and must not go out with the
    // form-encoded token request.
    api.setHeaders({"Content-Type: application/x-amz-json-1.1",
                    "X-Amz-Target: AWSCognitoIdentityService.GetId"});
    std::string getId = hostedGetIdBody(provider, tokens["id_token"]);
    return api.perform(origin + "/", &getId) == 200;
}

void BM_HostedSignIn(benchmark::State& state) {
    // The window and the web session's completions belong to the main thread: this one.
    fnd::RunLoop::main().bindCurrentThread();
    ui::testing::EnvironmentScope scope;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-hosted-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        // The inner block destroys the services, store and server before their folder is removed
        // below. The services are registered before start(), and the identity service comes first
        // because the user pool's registration takes it.
        orvc::ServerOptions options;
        options.dataDir = folder;
        orvc::CloudServer server(options);
        const auto store = orvc::SqlStore::open("", folder);
        orvc::IdentityPoolSettings settings;
        settings.poolId = kHostedBenchPool;
        orvc::IdentityService identity(*store, server.clock(), settings, folder);
        identity.registerWith(server);
        orvc::UserPoolService pool(*store, server.clock(),
                                   {kHostedBenchUserPool, "local-1", kHostedBenchClient}, {}, folder);
        pool.registerWith(server, &identity);
        orvc::HostedSignInScript script;
        script.identities.push_back({"Google", "1001", "bench@example.com", "Bench",
                                     orvc::ScriptedAnswer::approve});
        orvc::HostedSignInService hosted(*store, server.clock(), pool, script);
        hosted.registerWith(server);
        server.start();
        const std::string origin = server.url();
        const std::string ca = server.caFile().string();
        const std::string provider = pool.providerName();
        auto window = std::make_shared<ui::Window>();
        // The timed loop ignores the results, so this trial is what shows that both ways reach an
        // identity. A failure goes to the else-less end of the block instead of returning, so the
        // server is still stopped and the folder removed.
        if (!hostedAppSignIn(origin, ca, window, provider) || !hostedBareSignIn(origin, ca, provider)) {
            state.SkipWithError("the hosted sign-in did not reach an identity");
        } else {
            double appSeconds = 0;
            double bareSeconds = 0;
            for (auto _ : state) {
                double elapsed = 0;
                for (int i = 0; i < kHostedSignIns; ++i) {
                    // The two ways alternate within each pass, so a change in the machine's load
                    // falls on both. Only the application's time goes into elapsed, and so into
                    // the reported iteration time.
                    auto start = std::chrono::steady_clock::now();
                    hostedAppSignIn(origin, ca, window, provider);
                    elapsed += hostedSecondsSince(start);
                    start = std::chrono::steady_clock::now();
                    hostedBareSignIn(origin, ca, provider);
                    bareSeconds += hostedSecondsSince(start);
                }
                appSeconds += elapsed;
                state.SetIterationTime(elapsed);
            }
            // One iteration of 20 sign-ins gives 20 runs; 2.4 seconds in total would be reported
            // as 120 ms each.
            const double runs = static_cast<double>(kHostedSignIns) * static_cast<double>(state.iterations());
            state.counters["signin_ms"] = appSeconds * 1e3 / runs;
            state.counters["bare_ms"] = bareSeconds * 1e3 / runs;
            state.counters["ratio"] = bareSeconds > 0 ? appSeconds / bareSeconds : 0;
        }
        server.stop();
        server.wait();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_HostedSignIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(hosted_sign_in_bench) {
    // libcurl's global setup runs once, before the benchmark starts its server or opens a handle,
    // and is undone after the last handle is gone.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = orv::bench::runBenchmarks(argc, argv);
    curl_global_cleanup();
    return status;
}
