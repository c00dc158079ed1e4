#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "server/banking/plaid/testing/PlaidTestRelay.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;
using testing::runCommand;
using testing::shellQuote;

// Walks the Link pages as a browser without scripts would, with python3's urllib trusting the
// test authority only: from the start address, each step activates the element of that id (a
// form's submit button, or a link); "unwrap:ID" opens the universal link of that id as the app
// does (link.html again with "receivedRedirectUri"). Redirects within the relay are followed.
// Prints {"messages": [each page's "message" link], "final": the "plaidlink://" address the
// walk ended at, "addresses": every address a page led to}.
constexpr const char* kPlaidWalker = R"py(
import json, ssl, sys, urllib.request, urllib.parse, urllib.error
from html.parser import HTMLParser
ca, start, steps = sys.argv[1], sys.argv[2], sys.argv[3:]
context = ssl.create_default_context(cafile=ca)
class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None
opener = urllib.request.build_opener(urllib.request.HTTPSHandler(context=context), NoRedirect)
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.buttons, self.forms, self.refresh, self.form = {}, {}, [], None, None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'a' and 'id' in a:
            self.links[a['id']] = a.get('href', '')
        elif tag == 'form':
            self.form = {'action': a.get('action', ''), 'hidden': []}
            self.forms.append(self.form)
        elif tag == 'input' and a.get('type') == 'hidden' and self.form is not None:
            self.form['hidden'].append((a['name'], a.get('value', '')))
        elif tag == 'button' and 'id' in a:
            self.buttons[a['id']] = (self.form, a.get('name'), a.get('value'))
        elif tag == 'meta' and a.get('http-equiv') == 'refresh':
            self.refresh = a['content'].split('url=', 1)[1]
    def handle_endtag(self, tag):
        if tag == 'form':
            self.form = None
token = urllib.parse.parse_qs(urllib.parse.urlparse(start).query)['token'][0]
out = {'messages': [], 'final': None, 'addresses': []}
def fetch(url):
    while True:
        out['addresses'].append(url)
        try:
            reply = opener.open(url, timeout=10)
            return url, reply.read().decode('utf-8')
        except urllib.error.HTTPError as e:
            location = e.headers.get('Location')
            if e.code == 302 and location:
                if not location.startswith('https://'):
                    out['addresses'].append(location)
                    return location, None
                url = location
                continue
            return url, e.read().decode('utf-8')
url, body = fetch(start)
for step in steps + ['']:
    if body is None:
        out['final'] = url
        break
    page = Page()
    page.feed(body)
    if 'message' in page.links:
        out['messages'].append(page.links['message'])
    for href in list(page.links.values()) + [f['action'] for f in page.forms]:
        out['addresses'].append(urllib.parse.urljoin(url, href))
    if not step:
        break
    if step.startswith('unwrap:'):
        wrapped = page.links[step[7:]]
        received = urllib.parse.parse_qs(urllib.parse.urlparse(wrapped).query)['url'][0]
        target = urllib.parse.urljoin(url, '/link/v2/stable/link.html') + '?' + urllib.parse.urlencode(
            {'token': token, 'receivedRedirectUri': received})
    elif step in page.buttons:
        form, name, value = page.buttons[step]
        pairs = list(form['hidden']) + ([(name, value)] if name else [])
        target = urllib.parse.urljoin(url, form['action']) + '?' + urllib.parse.urlencode(pairs)
    else:
        target = urllib.parse.urljoin(url, page.links[step])
    if not target.startswith('https://'):
        out['final'] = target
        break
    url, body = fetch(target)
print(json.dumps(out))
)py";

class PlaidLinkTest : public testing::PlaidTestRelay {
protected:
    json walk(const std::string& start, const std::vector<std::string>& steps) {
        std::string line = "python3 -c " + testing::shellQuote(kPlaidWalker) + " " +
                           testing::shellQuote(test_.caFile()) + " " + testing::shellQuote(start);
        for (const std::string& step : steps) line += " " + testing::shellQuote(step);
        const auto out = testing::runCommand(line + " 2>&1");
        const json walked = json::parse(out.out, nullptr, false);
        EXPECT_FALSE(walked.is_discarded()) << out.out;
        return walked;
    }
    // Every address the pages led to is the relay's own or one of the app's schemes.
    void expectOnlyOwnAddresses(const json& walked) {
        for (const json& address : walked["addresses"]) {
            const std::string a = address;
            EXPECT_TRUE(a.rfind(test_.url() + "/", 0) == 0 || a.rfind("plaidlink://", 0) == 0 ||
                        a.rfind("orvane-plaid://", 0) == 0)
                << a;
        }
    }
};

// From link.html to the "plaidlink://connected" message, the plain bank and the OAuth bank;
// python3 reads the pages and the public token it ends with is the identity's to exchange.
TEST_P(PlaidLinkTest, Python3WalksThePagesToAPublicTokenOAuthIncluded) {
    const SyncTestUser alice = login("alice");
    struct Case {
        std::string institution;
        std::vector<std::string> steps;
        std::vector<std::string> events;  // event names of the messages met on the way
    };
    const std::vector<Case> cases = {
        {"ins_orv_harbor", {"ins-ins_orv_harbor", "continue", "connect"},
         {"SELECT_INSTITUTION", "SUBMIT_CREDENTIALS"}},
        {"ins_orv_lakeside", {"ins-ins_orv_lakeside", "continue", "continue", "unwrap:open", "connect"},
         {"SELECT_INSTITUTION", "OPEN_OAUTH", "", "SUBMIT_CREDENTIALS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.institution);
        const json walked = walk(pageUrl("link.html", linkToken(alice)), c.steps);
        const std::string final = walked.value("final", "");
        ASSERT_EQ(final.rfind("plaidlink://connected?", 0), 0u) << walked.dump();
        std::vector<std::string> events;
        for (const json& m : walked["messages"]) events.push_back(queryOf(m, "event_name"));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(queryOf(walked["messages"][0], "institution_id"), c.institution);
        EXPECT_EQ(queryOf(final, "institution_id"), c.institution);
        expectOnlyOwnAddresses(walked);
        const RelayReply made = exchange(&alice, queryOf(final, "public_token"), c.institution);
        EXPECT_TRUE(made.response()["item_id"].is_string()) << made.text;
    }
}

// The OAuth bank's page approves a state once for its session: the redirect page wraps the
// address for the app, and link.html goes on only with an approved state of the same token.
TEST_P(PlaidLinkTest, TheOAuthRedirectContinuesOnlyItsOwnSession) {
    const SyncTestUser alice = login("alice");
    const std::string token = linkToken(alice);
    const std::string other = linkToken(alice);
    const PageReply oauth = page(pageUrl("oauth", token, "ins_orv_lakeside"));
    const std::string bank = hrefOf(oauth.body, "continue");
    ASSERT_EQ(bank.rfind(test_.url() + "/oauth-bank/authorize?state=", 0), 0u) << oauth.body;
    // Before approval the credentials of an OAuth bank are not reachable.
    EXPECT_EQ(page(pageUrl("credentials", token, "ins_orv_lakeside")).status, 400);
    EXPECT_EQ(page(pageUrl("done", token, "ins_orv_lakeside")).status, 400);
    const PageReply approved = page(bank);
    ASSERT_EQ(approved.status, 302);
    EXPECT_EQ(approved.location.rfind(redirectUri() + "?oauth_state_id=", 0), 0u) << approved.location;
    const PageReply wrap = page(approved.location);
    const std::string open = hrefOf(wrap.body, "open");
    EXPECT_EQ(open, "orvane-plaid://universal-link?url=" + percentEncode(approved.location, false));
    EXPECT_EQ(hrefOf(wrap.body, "message"), open);
    const auto resume = [&](const std::string& t, const std::string& received) {
        return page(withQuery(test_.url() + "/link/v2/stable/link.html", {{"token", t}, {"receivedRedirectUri", received}}));
    };
    EXPECT_EQ(resume(other, approved.location).status, 400);
    const std::string state = queryOf(approved.location, "oauth_state_id");
    EXPECT_EQ(resume(token, "https://elsewhere.invalid/connect/plaid/?oauth_state_id=" + state).status, 400);
    EXPECT_EQ(resume(token, redirectUri() + "?oauth_state_id=0000").status, 400);
    EXPECT_NE(resume(token, approved.location).body.find("SUBMIT_CREDENTIALS"), std::string::npos);
    // A state lives ten minutes.
    const PageReply late = page(pageUrl("oauth", token, "ins_orv_lakeside"));
    test_.server().clock().setOffsetSeconds(10 * 60 + 1);
    EXPECT_EQ(page(hrefOf(late.body, "continue")).status, 404);
    test_.server().clock().setOffsetSeconds(0);
}

// A bad token shows an error and the exit link; an institution's Link script "fail" drops the
// public token and "exit" sends the exit message.
TEST_P(PlaidLinkTest, BadTokensAndTheInstitutionsLinkScripts) {
    const SyncTestUser alice = login("alice");
    for (const std::string& bad : {std::string("nope"), std::string(), linkToken(alice) + "x"}) {
        const PageReply reply = page(pageUrl("link.html", bad));
        EXPECT_EQ(reply.status, 400);
        EXPECT_NE(reply.body.find("id=\"error\""), std::string::npos);
        EXPECT_EQ(hrefOf(reply.body, "exit"), "plaidlink://exit");
    }
    const json document = {{"institutions",
                            {{{"institution", {{"institution_id", "ins_fail"}, {"name", "Failing Bank"}}}, {"link", "fail"},
                              {"accounts", {{{"name", "Checking"}, {"type", "depository"}}}}},
                             {{"institution", {{"institution_id", "ins_exit"}, {"name", "Leaving Bank"}}}, {"link", "exit"}}}}};
    ASSERT_EQ(control("POST", "/plaid/fixtures", {{"name", "scripts"}, {"document", document}})->status, 200);
    const std::string token = linkToken(alice);
    const std::string failed = page(pageUrl("done", token, "ins_fail")).location;
    EXPECT_EQ(failed.rfind("plaidlink://connected?", 0), 0u) << failed;
    EXPECT_EQ(failed.find("public_token"), std::string::npos);
    EXPECT_EQ(queryOf(failed, "institution_id"), "ins_fail");
    EXPECT_EQ(page(pageUrl("done", token, "ins_exit")).location, "plaidlink://exit");
    // The list shows the new institutions; the reset takes them away again.
    EXPECT_NE(page(pageUrl("link.html", token)).body.find("id=\"ins-ins_exit\""), std::string::npos);
    ASSERT_EQ(control("POST", "/plaid/fixtures/reset")->status, 200);
    EXPECT_EQ(page(pageUrl("link.html", token)).body.find("id=\"ins-ins_exit\""), std::string::npos);
}

// The request log never holds a token, a state or an address that carries one.
TEST_P(PlaidLinkTest, TheRequestLogMasksTokensStatesAndAddresses) {
    const SyncTestUser alice = login("alice");
    const std::string token = linkToken(alice);
    const json walked = walk(pageUrl("link.html", token),
                             {"ins-ins_orv_lakeside", "continue", "continue", "unwrap:open", "connect"});
    const std::string final = walked.value("final", "");
    const std::string publicToken = queryOf(final, "public_token");
    ASSERT_FALSE(publicToken.empty()) << walked.dump();
    std::string state;
    for (const json& a : walked["addresses"]) {
        if (!queryOf(a, "oauth_state_id").empty()) state = queryOf(a, "oauth_state_id");
    }
    ASSERT_FALSE(state.empty());
    const auto log = readWholeFile(test_.dataDir() / "logs" / "requests.jsonl");
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(log->find("/link/v2/stable/done"), std::string::npos);
    for (const std::string& secret : {token, publicToken, state, percentEncode(token, false)}) {
        EXPECT_EQ(log->find(secret), std::string::npos) << secret;
    }
}

// The institutions file: "plaid.txt" in a zip, read by python3's zipfile and json.
TEST_P(PlaidLinkTest, Python3ReadsTheInstitutionsZip) {
    const SyncTestUser alice = login("alice");
    const std::string url = plaid(&alice, "Providers/ListFile", nullptr, false).response()["FileURL"];
    ASSERT_EQ(url.rfind(test_.url() + "/ob/files/", 0), 0u) << url;
    const auto file = test_.dataDir() / "plaid-list.zip";
    ASSERT_EQ(runCommand("curl -sS --max-time 10 --cacert " + shellQuote(test_.caFile()) + " -o " +
                         shellQuote(file.string()) + " " + shellQuote(url)).status, 0);
    const std::string script =
        "import json,sys,zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "items = json.loads(z.read('plaid.txt'))['Items']\n"
        "print(json.dumps({'entries': z.namelist(), 'count': len(items), 'first': items[0],\n"
        "  'oauth': sorted(i['institution_id'] for i in items if i['oauth'] and not i['institution_id'].startswith('ins_gen')),\n"
        "  'keys': sorted(set(k for i in items for k in i))}))\n";
    const json read = json::parse(runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(file.string())).out);
    EXPECT_EQ(read["entries"], json{"plaid.txt"});
    EXPECT_EQ(read["count"], 1005);
    EXPECT_EQ(read["first"], (json{{"institution_id", "ins_orv_harbor"}, {"name", "Harbor Federal Bank"},
                                   {"products", {"transactions", "auth", "balance"}}, {"country_codes", {"US"}},
                                   {"routing_numbers", {"011000138"}}, {"oauth", false}}));
    EXPECT_EQ(read["oauth"], json{"ins_orv_lakeside"});
    EXPECT_EQ(read["keys"], (json{"country_codes", "institution_id", "name", "oauth", "products", "routing_numbers"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidLinkTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
