// The headless web view following scripted redirects: 100 hops (ten loads of ten redirects,
// each ending at a custom-scheme link the navigation delegate takes) against the same 100
// GETs made through the URL session alone, one after another, in the same run. "ratio" is the
// web view's time over the session's (the goal is 1.5 or less).

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "bench/BenchMain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "platform/web/WebView.h"
#include "platform/web/testing/ScriptedPageServer.h"

namespace {

constexpr int kWebViewLoads = 10;
constexpr int kWebViewHopsPerLoad = 10;

double webViewSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the loads that reached the callback, and stops each there.
class BenchCallbackDelegate : public web::NavigationDelegate {
public:
    void decidePolicyForNavigationAction(web::WebView&, const web::NavigationAction& action,
                                         web::NavigationActionDecisionHandler handler) override {
        // `rfind` with position 0 can match only at the start, so this is a prefix test that
        // doesn't search the rest of the address.
        const bool callback = action.request.url.rfind("orvane-saltedge:", 0) == 0;
        if (callback) ++callbacks;
        handler(callback ? web::NavigationActionPolicy::cancel : web::NavigationActionPolicy::allow);
    }
    int callbacks = 0;
};

bool webViewLoads(const web::testing::ScriptedPageServer& server, const std::shared_ptr<web::WebView>& view,
                  BenchCallbackDelegate& delegate) {
    for (int load = 0; load < kWebViewLoads; ++load) {
        // The wait needs both conditions: the count must rise above its value before this load,
        // and the view must have stopped loading, so that the next load doesn't start over an
        // unfinished one. If that doesn't happen within the limit, the pass fails.
        const int before = delegate.callbacks;
        view->loadRequest(fnd::URLRequest::requestWithURL(server.url("/h0")));
        if (!fnd::RunLoop::main().runUntil(
                [&] { return delegate.callbacks > before && !view->isLoading(); }, 30)) {
            return false;
        }
    }
    return true;
}

bool bareGets(const web::testing::ScriptedPageServer& server, fnd::URLSession& session) {
    for (int load = 0; load < kWebViewLoads; ++load) {
        for (int hop = 0; hop < kWebViewHopsPerLoad; ++hop) {
            // A new promise for each request. Waiting on it keeps the GETs strictly one after
            // another and keeps `done` alive until the completion has set it. This thread is
            // blocked meanwhile, so the completion has to arrive on another one.
            std::promise<bool> done;
            auto task = session.dataTaskWithRequest(
                fnd::URLRequest::requestWithURL(server.url("/h" + std::to_string(hop))),
                [&done](const std::optional<fnd::Data>&, const std::optional<fnd::HTTPURLResponse>& response,
                        const std::optional<fnd::Error>& error) {
                    // The redirect itself is the expected answer, so only a 302 counts as success.
                    done.set_value(!error && response && response->statusCode == 302);
                });
            task->resume();
            if (!done.get_future().get()) return false;
        }
    }
    return true;
}

void BM_WebViewHops(benchmark::State& state) {
    fnd::RunLoop::main().bindCurrentThread();
    web::testing::ScriptedPageServer server;
    if (!server.running()) {
        state.SkipWithError(server.startError().c_str());
        return;
    }
    for (int hop = 0; hop < kWebViewHopsPerLoad; ++hop) {
        // Pages 0 to 8 each lead to the next one and page 9 to the custom scheme, so one load
        // makes ten requests to the server before the delegate cancels it.
        const std::string next = hop + 1 < kWebViewHopsPerLoad ? "/h" + std::to_string(hop + 1)
                                                              : "orvane-saltedge://localhost?connection_id=1";
        server.setPage("/h" + std::to_string(hop), web::testing::ScriptedPageServer::redirect(next));
    }
    web::WebViewConfiguration configuration;
    configuration.trustedCertificatesFile = server.caFile();
    auto view = ui::create<web::WebView>(fnd::Rect(0, 0, 320, 480), configuration);
    auto delegate = std::make_shared<BenchCallbackDelegate>();
    view->setNavigationDelegate(delegate);
    fnd::URLSessionConfiguration bare;
    // The session must stop at each redirect. If it followed them, a single GET of "/h0" would run
    // down the chain and the two sides would no longer make the same requests.
    bare.followsRedirects = false;
    bare.trustedCertificatesFile = server.caFile();
    auto session = fnd::URLSession::sessionWithConfiguration(bare);
    // Both open their connection before the clock starts.
    if (!webViewLoads(server, view, *delegate) || !bareGets(server, *session)) {
        state.SkipWithError("the scripted hops did not run");
        return;
    }
    double viewSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        webViewLoads(server, view, *delegate);
        const double elapsed = webViewSecondsSince(start);
        viewSeconds += elapsed;
        start = std::chrono::steady_clock::now();
        bareGets(server, *session);
        bareSeconds += webViewSecondsSince(start);
        // The reported time is the web view's alone; the session's time goes only into the
        // counters.
        state.SetIterationTime(elapsed);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["web_view_ms"] = viewSeconds * 1e3 / runs;
    state.counters["session_ms"] = bareSeconds * 1e3 / runs;
    // Taken from the totals of all iterations, with 0 standing for a session time too small to
    // divide by.
    state.counters["ratio"] = bareSeconds > 0 ? viewSeconds / bareSeconds : 0;
}

// Five timed iterations of 100 requests a side, after the untimed pass that opens the connections.
BENCHMARK(BM_WebViewHops)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(web_view_bench) { return orv::bench::runBenchmarks(argc, argv); }
