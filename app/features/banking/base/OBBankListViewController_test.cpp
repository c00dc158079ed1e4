// The bank list over scripted providers of the three sources and a scripted requirement check:
// the states as the user types (nothing, loading, results, "Nothing found", the error row of a
// failed load above them), answers that come too late, the check and the account selection it
// leads to, a second tap while a bank opens, what the connect funnel hears on leaving, the
// keyboard's footer, the support link and the renewal the account selection asks for.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/privacy/analytics/AnalyticsAccountSession.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OBAnalyticsDataProtocol.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/base/OBBankTableCell.h"
#include "app/kit/uikit/tablekit/AttributedTextViewModel.h"
#include "app/kit/uikit/tablekit/ErrorViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;
using BankPtr = std::shared_ptr<banking::OBBank>;

// Upper limit for each wait on the run loop. The waits return false when it passes, and the tests
// assert on that result, so a condition that is not met shows up as a failure at its own line.
constexpr double kWait = 30;

// The text goes under the localized description key because that is where the list's alert takes
// its message from; AFailedCheckLetsTheBankGoAndShowsOnlyAnErrorItCameWith compares the two.
fnd::Error errorWith(const std::string& description) {
    return fnd::Error("OBTest", 1, {{fnd::kLocalizedDescriptionKey, fnd::Value(description)}});
}

BankPtr bankOf(const std::string& code, const std::string& name, OBBankSource source) {
    return banking::OBBank::bankWithBankCode(code, name, source);
}

// A provider whose searches answer the banks of its list whose lower-cased name begins with the
// query, and whose searches and list load can be held until the test lets them go.
class GatedProvider : public ScriptedBankProvider {
public:
    using ScriptedBankProvider::ScriptedBankProvider;

    // Used twice: a held load hands it over, and a search filters it. Queued searches read it from
    // another thread without a lock, so a test fills it before it shows the list.
    BankList banks;
    // Answers on the asking thread, as a provider does once its list's index is made; such a
    // search passes the gate.
    std::atomic<bool> inPlace{false};
    bool findsBanksInPlace() override { return inPlace; }

    // From here on a queued search blocks its own thread inside `searchBanksWithName` until
    // `releaseSearches`. Whatever is held must be let go before the provider is destroyed; the
    // fixture's destructor does this.
    void holdSearches() {
        std::lock_guard lock(gate_);
        holding_ = true;
    }
    void releaseSearches() {
        {
            // The flag changes under the same lock the waiting search tests it with. Otherwise a
            // search that had just seen the gate shut could miss the wake-up and sleep on.
            std::lock_guard lock(gate_);
            holding_ = false;
        }
        // Several searches may wait at one gate, so a single notification would not do. It is sent
        // after the lock is given up, so that a woken search need not wait for this thread.
        opened_.notify_all();
    }
    // Searches that reached the provider and wait at the gate.
    size_t waitingSearches() const {
        std::lock_guard lock(gate_);
        return waiting_;
    }
    // Call this before the list is shown: the load reads the flag on another thread without a
    // lock. The hold is not lifted by answering a load, so a load started by "Try again" waits
    // too.
    void holdLoad() { holdLoad_ = true; }
    // Main thread only, because `heldLoad_` is both stored and taken there. It turns true one turn
    // of the main queue after the load was asked for, which is why tests wait for it with
    // `allLoadsHeld`.
    bool loadHeld() const { return static_cast<bool>(heldLoad_); }
    // Answers the held load on the main queue, as the providers do.
    void answerHeldLoad(std::optional<fnd::Error> error = std::nullopt) {
        // Taken out and then set to null, since a moved-from std::function need not be empty and
        // `loadHeld` reads it as a flag. A load must be held at this point: with none, an empty
        // function would be called on the main queue.
        auto completion = std::move(heldLoad_);
        heldLoad_ = nullptr;
        // The banks are copied into the block and handed over even when there is an error, so a
        // failed load here still brings a list.
        fnd::DispatchQueue::main().async([completion, error, list = banks] {
            completion(list, error);
        });
    }

    // Without a hold the scripted base class answers. With one, the completion is parked until
    // `answerHeldLoad`. The block keeps a bare `this`, which relies on the fixture running the
    // main queue idle while it still owns the providers.
    void loadBanksWithCompletion(BanksCompletion completion) override {
        if (!holdLoad_) {
            ScriptedBankProvider::loadBanksWithCompletion(std::move(completion));
            return;
        }
        // Called off the main thread: kept for the main thread to answer.
        fnd::DispatchQueue::main().async([this, completion] { heldLoad_ = completion; });
    }
    // Waits at the gate, filters `banks`, logs the call and answers, in that order. Because the
    // log comes after the gate, a held search is not yet counted by `count("searchBanks ...")`.
    void searchBanksWithName(const std::string& name, SearchCompletion completion) override {
        // An in-place search runs on the main thread, the same thread that opens the gate, so
        // waiting here would block the test for good. The flag is read once on entry: a search
        // already waiting stays at the gate when `inPlace` turns true.
        if (!inPlace) {
            std::unique_lock lock(gate_);
            // Counted under the lock, which `wait` gives up only while the gate is shut. A search
            // that finds the gate open therefore goes up and down again without `waitingSearches`
            // seeing it.
            ++waiting_;
            opened_.wait(lock, [this] { return !holding_; });
            --waiting_;
        }
        BankList found;
        std::string query = name;
        // Folded byte by byte. The cast keeps the bytes of a letter such as "é" from reaching
        // std::tolower as negative numbers, for which its behaviour is undefined.
        for (auto& c : query)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& bank : banks) {
            std::string lower = bank->name();
            for (auto& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // rfind with position 0 looks at the start of the name and nowhere else. "harbor "
            // matches "harbor federal bank" but not "harbour partners", whose sixth letter is "u".
            if (lower.rfind(query, 0) == 0)
                found.push_back(bank);
        }
        // Called for the base class's log, which the tests count; its own scripted answer goes to
        // an empty completion, so that the caller is answered once, by the filtered banks below.
        ScriptedBankProvider::searchBanksWithName(name, [](const BankList&) {});
        completion(found);
    }

private:
    // Guards `holding_` and `waiting_`, which the test and the searching threads share. Mutable so
    // that the const `waitingSearches` can lock it.
    mutable std::mutex gate_;
    std::condition_variable opened_;
    bool holding_ = false;
    size_t waiting_ = 0;
    bool holdLoad_ = false;
    // Empty while no load is held.
    BanksCompletion heldLoad_;
};

// The requirement check as the connect flow answers it: it records what it was given and ends
// when the test says.
class ScriptedChecker : public OBRequirementsChecker {
public:
    // Keeps the completion instead of answering, so the check stays open until `finish`. A second
    // check asked before then would replace the first one's completion.
    void checkRequirements(uint64_t requirements, Completion completion) override {
        asked.push_back(requirements);
        completion_ = std::move(completion);
    }
    // Logged as 0, which is how a test tells that the check for the whole set of requirements was
    // asked rather than one for particular ones.
    void checkAllRequirementsWithCompletionBlock(Completion completion) override {
        checkRequirements(0, std::move(completion));
    }
    bool running() const { return static_cast<bool>(completion_); }
    // Ends the check with the answer the test picks; a check must be running.
    void finish(bool result, bool reselect, std::optional<fnd::Error> error,
                std::optional<std::string> code) {
        // The completion is taken out before it runs, so `running` is already false inside it, and
        // a new check started from there would keep its own completion.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        completion(result, reselect, error, code);
    }
    // One entry for each check asked, so its size tells how often this checker was used.
    std::vector<uint64_t> asked;

private:
    Completion completion_;
};

// Listens to the connect funnel in place of the analytics manager. An event is kept as
// "name:action", for example "obSearchBankComplete:btBack", with "-" when it carries no "Action"
// attribute. The notice that carries no event is ignored.
class FunnelRecorder : public OVAnalyticSystemDataSourceUpdateProtocol {
public:
    void analyticSystemDataSource(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>&,
                                  const std::vector<std::string>&) override {}
    void analyticSystemDataSource(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                                  const std::string& event,
                                  const std::vector<std::string>&) override {
        std::lock_guard lock(mutex);
        events.push_back(event + ":" + source->attributeForEvent(event, "Action").value_or("-"));
    }
    // Returns a copy and leaves the events in place, so a wait can call it again and again until
    // they match. A test that runs several cases empties `events` itself.
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

class NoAnalyticsData : public OBAnalyticsDataProtocol {
public:
    int64_t onlineBankingAccountsConnectedCountDaysAgo(int64_t) override { return 0; }
};

class SignedInSession : public AnalyticsAccountSession {
public:
    bool isLoggedIn() const override { return true; }
    std::optional<std::string> cognitoUserId() const override { return std::string("u-1"); }
};

// Records the support action.
class SupportCountingList : public OBBankListViewController {
public:
    using OBBankListViewController::OBBankListViewController;
    // The base class does nothing here, so the count is the one trace a tap on the support link
    // leaves.
    void showFeedbackSupport() override { ++supportShown; }
    int supportShown = 0;
};

// Records the renewal the account selection asks for.
class RecordingConnectionDelegate : public OBConnectionDelegate {
public:
    // Both answers are ignored. The test needs a delegate that exists, and sees the renewal itself
    // in the provider's call log.
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>&) override {}
    void failedCreateConnectionWithError(const fnd::Error&) override {}
};

// Puts the real router, with its bank and account logic, over three gated providers, and swaps in
// scripted checks and a listening funnel. A test fills or holds the providers, calls `show`, types
// through `typeInto`, and then compares `rowsOf` the list with codes such as "harbor_xf" or
// "(loading)". Checks are ended through `checker()->finish`.
class OBBankListTest : public testing::UIKitTest {
protected:
    OBBankListTest() {
        // Must come before a list is shown: the row layouts and the segue to account selection,
        // which the tests follow, are registered here.
        OBBankListViewController::registerScene();
        // The names share beginnings so that a longer query drops banks step by step: "h" finds
        // the four banks of the three providers, "ha" three, "harbor" two (not "Harbour"), and
        // "harbor f" one.
        direct_->banks = {bankOf("harbor_xf", "Harbor Federal Bank", 1),
                          bankOf("hills_xf", "Hillside Savings", 1)};
        partners_->banks = {bankOf("harbour_gb", "Harbour Partners", 2)};
        plaid_->banks = {bankOf("ins_orv_harbor", "Harbor Credit Union", 3)};
        // The order matters: the test that compares rows unsorted expects the direct banks first,
        // then the partners', then Plaid's.
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{direct_, partners_, plaid_};
        router_ = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
        manager_ = std::make_shared<OBConfigurationManager>(nullptr);
        // The list is given the manager and no router of its own, so this is how its loads and
        // searches come to the gated providers.
        manager_->setObProvidersLogic(router_);
        // The factory belongs to the class, not to one list, and captures this fixture, hence the
        // reset in the destructor. A list makes its checker at the first use and keeps it, so
        // `checkers_` grows by one per list that checks a bank, not by one per tap.
        OBRequirementsChecker::setFactory([this] {
            auto checker = std::make_shared<ScriptedChecker>();
            checkers_.push_back(checker);
            return checker;
        });
        funnel_->setUpdateDelegate(recorder_);
    }
    ~OBBankListTest() override {
        // First of all, open the gates: a search still waiting would otherwise keep its thread
        // blocked on a condition variable that is about to be destroyed.
        for (const auto& provider : {direct_, partners_, plaid_})
            provider->releaseSearches();
        // Both of these outlive the test and may hold objects of this fixture, so they are dropped
        // before the members go.
        OBRequirementsChecker::setFactory(nullptr);
        OBBankListViewController::setConnectionsCoordinatorSource(nullptr);
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        // Runs what is still on the main queue while the members are alive; blocks waiting there
        // may point at the providers or at this fixture.
        fnd::RunLoop::main().runUntilIdle();
    }

    // The list as the first screen of a presented stack (`pushed`: above another screen).
    template <typename List = OBBankListViewController>
    std::shared_ptr<List> show(bool pushed = false, std::shared_ptr<Balance> account = nullptr) {
        // The height of 667 is what the keyboard test counts with: its keyboard starts at 376 and
        // is 291 high.
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        auto list = ui::create<List>();
        list->setObConfigurationManager(manager_);
        // Neither 0 nor 5, the two modes the list may switch to after a check, so a 4 at account
        // selection shows that the list kept its own mode.
        list->setMode(4);
        list->setBalance(std::move(account));
        list->setAnalyticsConnectBankingDataSource(funnel_);
        // Takes the place of the default source, which reads the profile list's last opened
        // profile, so the tests do not depend on one being open.
        list->setOpenProfileSource([this] { return profile_; });
        // Decides how the list can be left. Above `below_` it has a back item that pops one
        // screen; as the root it has the cancel item that dismisses the stack.
        if (pushed) {
            below_ = ui::create<ui::ViewController>();
            stack_ = ui::create<ui::NavigationController>(below_);
            stack_->pushViewController(list, false);
        } else {
            stack_ = ui::create<ui::NavigationController>(list);
        }
        // Presented over `root_`, so a test can tell that the list was closed by `root_` no longer
        // presenting anything.
        root_->presentViewController(stack_, false, nullptr);
        // Lays out and runs the loop dry, so that loading and appearing are over, and the field
        // has the focus, before a test types.
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return list;
    }
    static std::vector<std::string> rowsOf(const OBBankListViewController& list) {
        std::vector<std::string> rows;
        for (const auto& item : list.items()) {
            if (const auto bank = std::dynamic_pointer_cast<banking::OBBank>(item)) {
                rows.push_back(bank->bankCode());
            } else if (const auto row = std::dynamic_pointer_cast<OBBankListStateRow>(item)) {
                // Indexed by the row's kind, so the names must stand in the order of
                // `OBBankListStateRow::Kind`: Loading, Empty, Error, Support. The brackets keep
                // them apart from bank codes, and `normalized` relies on that.
                const char* names[] = {"(loading)", "(not found)", "(error)", "(support)"};
                rows.push_back(names[static_cast<int>(row->kind())]);
            }
        }
        return rows;
    }
    // The providers are searched at once, so their banks come in any order: the banks between
    // two rows that are no bank are compared as sorted.
    static std::vector<std::string> normalized(std::vector<std::string> rows) {
        auto begin = rows.begin();
        while (begin != rows.end()) {
            // For {"(error)", "ins_orv_harbor", "harbor_xf"} the first round finds "(error)" at
            // once, sorts an empty run and steps over it; the second sorts the two banks and
            // reaches the end. State rows thus keep their places, and the check that the error
            // stands on top still holds.
            auto end = std::find_if(begin, rows.end(), [](const std::string& row) { return row[0] == '('; });
            std::sort(begin, end);
            begin = end == rows.end() ? end : end + 1;
        }
        return rows;
    }
    bool rowsBecome(const OBBankListViewController& list, const std::vector<std::string>& rows) {
        // Returns as soon as the rows match, also when they matched already. It shows that the
        // rows came, not that they will stay, so a test of a dropped answer needs a sign that the
        // answer arrived as well.
        return fnd::RunLoop::main().runUntil(
            [&] { return normalized(rowsOf(list)) == normalized(rows); }, kWait);
    }
    // Types into the search field one character at a time, or replaces its text.
    void typeInto(OBBankListViewController& list, const std::string& text) {
        // One call is one change for the list, however many letters it adds: going from "h" to
        // "hil" asks one search. The field is set before the list is told, because the list judges
        // a late answer by what the field holds.
        auto& bar = *list.searchBar();
        bar.setText(text);
        list.searchBarTextDidChange(bar, text);
    }
    std::shared_ptr<ScriptedChecker> checker() const {
        // The checker made last, or null until a list has checked its first bank.
        return checkers_.empty() ? nullptr : checkers_.back();
    }
    std::shared_ptr<OBAccountListViewController> accountList() const {
        // Null until account selection is on top of the stack, so it serves as the condition to
        // wait for after a passed check.
        return stack_ ? std::dynamic_pointer_cast<OBAccountListViewController>(stack_->topViewController())
                      : nullptr;
    }
    bool allLoadsHeld() {
        // The loads are asked for on another thread and parked through the main queue, so the loop
        // has to turn before they are held. `answerHeldLoad` may be called once this has returned
        // true.
        return fnd::RunLoop::main().runUntil(
            [&] { return direct_->loadHeld() && partners_->loadHeld() && plaid_->loadHeld(); }, kWait);
    }
    // Taps a bank's row; its deselection's pause passes.
    void tapBank(const std::string& code) {
        // The row is found by its identifier, so it must have been laid out. A failed assertion
        // leaves this helper alone; the calling test goes on.
        ASSERT_TRUE(ui::input::tap("banklist.bank." + code)) << code;
        // The pause runs on the test's own clock, which stands still unless it is moved.
        scope().clock()->advance(0.2);
        ui::testing::runUntilIdle();
    }

    // The numbers 1, 2 and 3 are the sources that the list offers by default, and match the source
    // given to each provider's banks.
    std::shared_ptr<GatedProvider> direct_ = std::make_shared<GatedProvider>(1, "orvane-se");
    std::shared_ptr<GatedProvider> partners_ = std::make_shared<GatedProvider>(2, "orvane-se");
    std::shared_ptr<GatedProvider> plaid_ = std::make_shared<GatedProvider>(3, "orvane-plaid");
    std::shared_ptr<OBCommonProvidersLogic> router_;
    std::shared_ptr<OBConfigurationManager> manager_;
    std::vector<std::shared_ptr<ScriptedChecker>> checkers_;
    std::shared_ptr<FunnelRecorder> recorder_ = std::make_shared<FunnelRecorder>();
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> funnel_ =
        std::make_shared<OVAnalyticSystemConnectOnlineBankingDataSource>(
            std::make_shared<NoAnalyticsData>(), std::make_shared<SignedInSession>());
    std::shared_ptr<UserAccount> profile_ = std::make_shared<UserAccount>();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    // Set only when `show` pushes the list; it is the screen a step back must end on.
    std::shared_ptr<ui::ViewController> below_;
    std::shared_ptr<ui::NavigationController> stack_;
};

TEST_F(OBBankListTest, EveryKeystrokeSearchesAllSourcesAndAnEmptyFieldListsNothing) {
    // Gives the provider something to offer, so that the empty list below means the preferred
    // banks were left out and not that there were none.
    direct_->preferredAnswer = {bankOf("harbor_xf", "Harbor Federal Bank", 1)};
    const auto list = show();
    ASSERT_TRUE(list);
    // Opening shows nothing, not even the preferred banks, until the user types.
    EXPECT_EQ(list->currentState(), OBBankListViewController::kStateEmpty);
    EXPECT_TRUE(list->items().empty());
    EXPECT_EQ(list->navigationItem()->title(), "Add Bank Accounts");
    EXPECT_TRUE(list->searchBar()->isFirstResponder());

    struct Step {
        const char* typed;
        std::vector<std::string> rows;
    };
    // One letter is enough, each change searches at once; the sources answer in order.
    const std::vector<Step> steps = {
        {"h", {"harbor_xf", "hills_xf", "harbour_gb", "ins_orv_harbor"}},
        {"Ha", {"harbor_xf", "harbour_gb", "ins_orv_harbor"}},
        {"harbor ", {"harbor_xf", "ins_orv_harbor"}},
        {"harbor f", {"harbor_xf"}},
        {"harbor fx", {"(not found)"}},
        {"", {}},
    };
    // The steps share one list, so each starts from the rows and the text that the step before
    // left behind.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        typeInto(*list, step.typed);
        EXPECT_TRUE(rowsBecome(*list, step.rows)) << ::testing::PrintToString(rowsOf(*list));
    }
    EXPECT_EQ(list->currentState(), OBBankListViewController::kStateEmpty);
    // Six steps, five searches: the emptied field asks none.
    EXPECT_EQ(direct_->count("searchBanks "), 5u);
    EXPECT_EQ(plaid_->count("searchBanks "), 5u);
    // Still true although the field is empty again: having searched at all is remembered, and the
    // funnel is told about it on leaving.
    EXPECT_TRUE(list->searchPerformed());
    // The bank row: name, the service's name, the themed look of the row class.
    typeInto(*list, "harbor f");
    ASSERT_TRUE(rowsBecome(*list, {"harbor_xf"}));
    // Cells exist only for rows the table has laid out.
    window_->layoutIfNeeded();
    const auto cell =
        std::dynamic_pointer_cast<OBBankTableCell>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "Harbor Federal Bank");
    EXPECT_EQ(cell->detailLabel()->text(), list->bankArray().front()->sourceName());
    EXPECT_EQ(cell->detailLabel()->font(), UIFontOrvane::floatingLabelFont());
    EXPECT_DOUBLE_EQ(cell->customImageView()->layer()->cornerRadius(), 3);
    EXPECT_TRUE(cell->customImageView()->clipsToBounds());
}

TEST_F(OBBankListTest, AnAnswerComesTooLateWhenTheFieldWasEmptiedOrANewerSearchWasAsked) {
    const auto list = show();
    ASSERT_TRUE(list);
    // Held before the first letter, so that the answer's arrival can be placed after the next
    // change of the field.
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->holdSearches();
    typeInto(*list, "h");
    // The search must have reached a provider first. One still waiting in the router would be
    // cancelled by the next change, and there would be no late answer to drop.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return direct_->waitingSearches() == 1; }, kWait));
    // Emptied while the search waits: its answer finds an empty field and is dropped.
    typeInto(*list, "");
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->releaseSearches();
    // The counter also counts dropped answers. Waiting for it proves that the answer came; without
    // that, the empty list below would prove nothing.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return list->searchAnswersReceived() == 1; }, kWait));
    EXPECT_TRUE(list->items().empty());
    EXPECT_EQ(list->currentState(), OBBankListViewController::kStateEmpty);

    // "h" still at the providers when "hil" is typed: only the last search's answer is shown.
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->holdSearches();
    typeInto(*list, "h");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return direct_->waitingSearches() == 1; }, kWait));
    typeInto(*list, "hil");
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->releaseSearches();
    // "hil" leaves one bank where "h" would list four, so an old answer shown in its place would
    // be plain to see.
    EXPECT_TRUE(rowsBecome(*list, {"hills_xf"})) << ::testing::PrintToString(rowsOf(*list));
    EXPECT_EQ(list->currentState(), OBBankListViewController::kStateSearch);
}

// Lists that answer in place show a keystroke's rows before the keystroke returns, the same
// rows in the same order as the search queue answers them.
TEST_F(OBBankListTest, ListsThatAnswerInPlaceShowTheSameRowsBeforeTheKeystrokeReturns) {
    // Gives the queries a letter outside ASCII: "Hé" must find it on both ways of answering, and
    // "h" must list it between the partners' and Plaid's banks.
    partners_->banks.push_back(bankOf("herault_fr", "H\u00e9rault Cr\u00e9dit", 2));
    const auto list = show();
    ASSERT_TRUE(list);
    const auto setInPlace = [&](bool inPlace) {
        for (const auto& provider : {direct_, partners_, plaid_})
            provider->inPlace = inPlace;
    };
    const struct {
        const char* typed;
        std::vector<std::string> rows;
    } queries[] = {
        {"", {}},
        {"h", {"harbor_xf", "hills_xf", "harbour_gb", "herault_fr", "ins_orv_harbor"}},
        {"H\u00e9", {"herault_fr"}},
        {"harbor", {"harbor_xf", "ins_orv_harbor"}},
        {"harbor fx", {"(not found)"}},
    };
    // Each text is searched twice, first through the queue and then in place. The field is emptied
    // before both, so rows left from the search before cannot pass for an answer.
    for (const auto& query : queries) {
        SCOPED_TRACE(query.typed);
        const std::string typed = query.typed;
        setInPlace(false);
        typeInto(*list, "");
        uint64_t before = list->searchAnswersReceived();
        typeInto(*list, typed);
        // An empty text asks no search, so waiting for its answer would run into the time limit.
        if (!typed.empty()) {
            ASSERT_TRUE(fnd::RunLoop::main().runUntil(
                [&] { return list->searchAnswersReceived() > before; }, kWait));
        }
        const auto queued = rowsOf(*list);
        // Compared without sorting, unlike in `rowsBecome`, because the order of the rows is part
        // of what must agree.
        EXPECT_EQ(queued, query.rows);

        setInPlace(true);
        typeInto(*list, "");
        before = list->searchAnswersReceived();
        // The assertions that follow read the rows at once; an answer that went through the main
        // queue would not be there yet.
        typeInto(*list, typed);
        // No turn of the run loop in between.
        EXPECT_EQ(list->searchAnswersReceived(), before + (typed.empty() ? 0 : 1));
        EXPECT_EQ(rowsOf(*list), queued);
        EXPECT_EQ(list->currentState(), typed.empty() ? OBBankListViewController::kStateEmpty
                                                      : OBBankListViewController::kStateSearch);
    }
}

// The lists' index is made while a search waits in the queue: the next keystroke answers in
// place, and the waiting search's answer, coming after it, changes nothing.
TEST_F(OBBankListTest, AnAnswerFromTheQueueComingAfterAnInPlaceOneIsDropped) {
    const auto list = show();
    ASSERT_TRUE(list);
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->holdSearches();
    typeInto(*list, "h");
    // "h" must be past the check of `inPlace` and at the gate before the flag changes, or it would
    // be answered in place as well.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return direct_->waitingSearches() == 1; }, kWait));
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->inPlace = true;
    typeInto(*list, "hil");
    // Read straight after typing. The gates are still shut, but an in-place search does not stop
    // at them.
    EXPECT_EQ(rowsOf(*list), (std::vector<std::string>{"hills_xf"}));
    const uint64_t answered = list->searchAnswersReceived();
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->releaseSearches();
    // The waiting search goes on to its end (the router stops it before its next provider).
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return direct_->waitingSearches() == 0; }, kWait));
    // No search waiting only means that "h" has left the gate. Its remaining work, and whatever it
    // posts to the main queue, must run before the checks that nothing changed.
    EXPECT_TRUE(fnd::testing::settleQueues());
    ui::testing::runUntilIdle();
    EXPECT_EQ(rowsOf(*list), (std::vector<std::string>{"hills_xf"}));
    EXPECT_EQ(list->currentState(), OBBankListViewController::kStateSearch);
    EXPECT_EQ(list->searchAnswersReceived(), answered) << "the router silenced the older search";
    // An entry for "hil" also counts as one for "h", so the first count includes the second. Equal
    // counts mean the second provider was not asked for plain "h": the older search stopped after
    // the first provider.
    EXPECT_EQ(partners_->count("searchBanks h"), partners_->count("searchBanks hil"));
}

TEST_F(OBBankListTest, TypingWhileTheListsLoadShowsTheLoadingRowAndSearchesOnceTheyAreIn) {
    // Set before `show`, since the list asks for the banks while it comes up.
    for (const auto& provider : {direct_, partners_, plaid_}) {
        provider->needsLoad = true;
        provider->holdLoad();
    }
    const auto list = show();
    ASSERT_TRUE(list);
    ASSERT_TRUE(allLoadsHeld());
    EXPECT_TRUE(list->loadBanksStarted());
    // Nothing typed: nothing shown, even while loading.
    EXPECT_TRUE(list->items().empty());
    typeInto(*list, "ha");
    // No turn of the run loop before this: the loading row must be there when the keystroke
    // returns.
    EXPECT_EQ(rowsOf(*list), std::vector<std::string>{"(loading)"});
    typeInto(*list, "har");
    EXPECT_EQ(rowsOf(*list), std::vector<std::string>{"(loading)"});
    EXPECT_EQ(direct_->count("searchBanks "), 0u);
    window_->layoutIfNeeded();
    EXPECT_TRUE(ui::input::findView("banklist.loading"));
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->answerHeldLoad();
    EXPECT_TRUE(rowsBecome(*list, {"harbor_xf", "harbour_gb", "ins_orv_harbor"}));
    EXPECT_FALSE(list->loadBanksStarted());
    // Two texts were typed during the load, "ha" and "har", yet one search follows, for the text
    // in the field when the lists came in.
    EXPECT_EQ(direct_->count("searchBanks "), 1u);
    EXPECT_FALSE(list->errorViewModel());
}

TEST_F(OBBankListTest, AFailedLoadPutsItsErrorRowAboveWhatASearchShowsAndTryAgainLoadsAgain) {
    for (const auto& provider : {direct_, partners_, plaid_}) {
        provider->needsLoad = true;
        provider->holdLoad();
    }
    const auto list = show();
    ASSERT_TRUE(list);
    ASSERT_TRUE(allLoadsHeld());
    // One failed list out of three is enough for the error row; the other two load normally.
    direct_->answerHeldLoad(errorWith("the list file is gone"));
    partners_->answerHeldLoad();
    plaid_->answerHeldLoad();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !list->loadBanksStarted(); }, kWait));
    ASSERT_TRUE(list->errorViewModel());
    EXPECT_EQ(list->errorViewModel()->title(), "Error");
    ASSERT_EQ(list->errorViewModel()->recoveryOptions().size(), 1u);
    EXPECT_EQ(list->errorViewModel()->recoveryOptions()[0]->title(), "Try Again");
    // The error row stands only over a search: not with an empty field.
    EXPECT_TRUE(list->items().empty());
    typeInto(*list, "harbor");
    // The direct bank is still found, because the provider filters its banks whether or not its
    // load failed. This lets the test see the error row and results together.
    EXPECT_TRUE(rowsBecome(*list, {"(error)", "harbor_xf", "ins_orv_harbor"}));
    typeInto(*list, "nowhere");
    EXPECT_TRUE(rowsBecome(*list, {"(error)", "(not found)"}));
    window_->layoutIfNeeded();
    EXPECT_TRUE(ui::input::findView("banklist.error"));
    EXPECT_TRUE(ui::input::findView("banklist.notFound"));

    // Try again: the failed list loads again; the row goes as the new load starts.
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->clear();
    ASSERT_TRUE(ui::input::tap("banklist.error.retry"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(list->errorViewModel());
    // Held again without another call to `holdLoad`, as the hold stays on. This leaves time to see
    // that the error row went before the new load was answered.
    ASSERT_TRUE(allLoadsHeld());
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->answerHeldLoad();
    // Nothing is typed here: the field still holds "nowhere", and the list searches it again by
    // itself once the lists are in.
    EXPECT_TRUE(rowsBecome(*list, {"(not found)"}));
    typeInto(*list, "hill");
    EXPECT_TRUE(rowsBecome(*list, {"hills_xf"}));
}

// The table asks every row's height at each reload: a bank row has the bank row's height, a
// state row (error, not found, loading) sizes itself, wherever the rows stand.
// Each row is asked for with its kind's height, and the table shows the listed rows in order
// with their kinds' cells.
TEST_F(OBBankListTest, EveryRowHasTheHeightAndTheCellOfItsKindInEveryState) {
    for (const auto& provider : {direct_, partners_, plaid_}) {
        provider->needsLoad = true;
        provider->holdLoad();
    }
    const auto list = show();
    ASSERT_TRUE(list);
    ASSERT_TRUE(allLoadsHeld());
    // Run for whatever the list shows at the moment. It asks the list for the height of each row
    // and of one past the end, then compares the identifiers of the cells on screen with the rows
    // from the top.
    const auto heightsAreTheirKinds = [&] {
        auto& table = *list->tableView();
        const auto& items = list->items();
        for (size_t row = 0; row < items.size(); ++row) {
            const bool bank = std::dynamic_pointer_cast<banking::OBBank>(items[row]) != nullptr;
            const auto height = list->tableViewHeightForRowAtIndexPath(table, {0, int64_t(row)});
            if (height != (bank ? std::optional<double>(OBBankTableCell::kRowHeight)
                                : std::optional<double>(ui::TableView::kAutomaticDimension))) {
                ADD_FAILURE() << "row " << row << (bank ? " (a bank)" : " (a state row)");
                return false;
            }
        }
        // Past the rows there is no bank.
        if (list->tableViewHeightForRowAtIndexPath(table, {0, int64_t(items.size())}) !=
            std::optional<double>(ui::TableView::kAutomaticDimension)) {
            return false;
        }
        // The cells the table shows, from the first row on, are the rows' own.
        window_->layoutIfNeeded();
        std::vector<std::string> shown, listed;
        for (const auto& cell : table.visibleCells())
            shown.push_back(cell->accessibilityIdentifier());
        const std::map<std::string, std::string> ids = {
            {"(loading)", "banklist.loading"}, {"(not found)", "banklist.notFound"}, {"(error)", "banklist.error"}};
        for (const auto& row : rowsOf(*list))
            listed.push_back(ids.count(row) ? ids.at(row) : "banklist.bank." + row);
        // Rows below the edge of the table have no cell, so the list is cut to the number shown.
        // More cells than rows would still differ, since the longer side is not cut.
        listed.resize(std::min(listed.size(), shown.size()));
        // Two empty lists would compare as equal, so a table that shows nothing has to fail here.
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(shown, listed);
        return !shown.empty() && shown == listed;
    };
    // Typed while the loads are held, so the loading row is the first state checked; the error and
    // the results follow from the answers given next.
    typeInto(*list, "harbor");
    ASSERT_TRUE(rowsBecome(*list, {"(loading)"}));
    EXPECT_TRUE(heightsAreTheirKinds());
    direct_->answerHeldLoad(errorWith("the list file is gone"));
    partners_->answerHeldLoad();
    plaid_->answerHeldLoad();
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"harbor", {"(error)", "harbor_xf", "ins_orv_harbor"}},
        {"nowhere", {"(error)", "(not found)"}},
        {"h", {"(error)", "harbor_xf", "hills_xf", "harbour_gb", "ins_orv_harbor"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        typeInto(*list, c.text);
        ASSERT_TRUE(rowsBecome(*list, c.rows));
        EXPECT_TRUE(heightsAreTheirKinds());
    }
    // With the lists in and no error, the banks stand from the first row on.
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->clear();
    window_->layoutIfNeeded();
    ASSERT_TRUE(ui::input::tap("banklist.error.retry"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(allLoadsHeld());
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->answerHeldLoad();
    // "harbo" is as far as "Harbor" and "Harbour" agree, so the three providers give one bank
    // each.
    typeInto(*list, "harbo");
    ASSERT_TRUE(rowsBecome(*list, {"harbor_xf", "harbour_gb", "ins_orv_harbor"}));
    EXPECT_TRUE(heightsAreTheirKinds());
}

// The table hands a keystroke's rows the cells that showed before it: whatever a cell showed
// for its last bank (name, service, logo, selection, press) never stays on it for the next,
// while the user types, scrolls and types again, and no cell of a row that has gone stays on
// the table.
TEST_F(OBBankListTest, EveryShownCellShowsItsOwnRowWhileTheUserTypesAndScrolls) {
    // Enough rows to scroll well past the first ones and make the table reuse their cells. The two
    // banks below split the queries: "b" finds Baltic, "bay" drops it but keeps Bayside, and "bay
    // bank" drops Bayside too.
    for (int i = 0; i < 30; ++i)
        direct_->banks.push_back(bankOf("bay_" + std::to_string(i), "Bay Bank " + std::to_string(i), 1));
    partners_->banks.push_back(bankOf("bayside_gb", "Bayside Partners", 2));
    plaid_->banks.push_back(bankOf("ins_orv_baltic", "Baltic Credit", 3));
    const auto list = show();
    ASSERT_TRUE(list);
    auto& table = *list->tableView();
    // Compares each shown cell with the bank that `bankAt` gives for its row, so a name, logo or
    // identifier left from the cell's last bank shows as a difference. A state row must not stand
    // in a bank's cell.
    const auto cellsMatchTheirRows = [&] {
        window_->layoutIfNeeded();
        const auto paths = table.indexPathsForVisibleRows();
        // Rows without a visible path would skip the loop below and pass unchecked.
        if (paths.empty() && list->rowCount() > 0) {
            ADD_FAILURE() << "no row shows";
            return;
        }
        for (const auto& path : paths) {
            const auto cell = table.cellForRowAtIndexPath(path);
            ASSERT_TRUE(cell) << path.description();
            EXPECT_FALSE(cell->isSelected()) << path.description();
            EXPECT_FALSE(cell->isHighlighted()) << path.description();
            const auto* bank = list->bankAt(size_t(path.row));
            const auto bankCell = std::dynamic_pointer_cast<OBBankTableCell>(cell);
            if (!bank) {
                EXPECT_FALSE(bankCell) << "a state row in a bank's cell at " << path.description();
                EXPECT_FALSE(cell->accessibilityIdentifier().starts_with("banklist.bank."));
                continue;
            }
            ASSERT_TRUE(bankCell) << path.description();
            EXPECT_EQ(bankCell->accessibilityIdentifier(), "banklist.bank." + bank->bankCode());
            EXPECT_EQ(bankCell->titleLabel()->text(), bank->name());
            EXPECT_EQ(bankCell->detailLabel()->text(), bank->sourceName());
            EXPECT_EQ(bankCell->customImageView()->image(), bank->image()) << bank->bankCode();
            EXPECT_TRUE(bankCell->contentView()->transform().isIdentity()) << "still pressed";
        }
        // Only the shown rows' cells are on the table.
        size_t onTable = 0;
        // Counts the cells really placed on the table: one left behind from a row that is gone,
        // though no index path leads to it, makes the count too high.
        for (const auto& subview : table.subviews())
            onTable += std::dynamic_pointer_cast<ui::TableViewCell>(subview) ? 1 : 0;
        EXPECT_EQ(onTable, paths.size());
    };
    // Types and waits for the search's answer.
    const auto type = [&](const std::string& text) {
        // Waits for an answer and not for certain rows, because the checks afterwards compare the
        // cells with whatever the list then holds.
        const uint64_t before = list->searchAnswersReceived();
        typeInto(*list, text);
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return list->searchAnswersReceived() > before; }, kWait)) << text;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        // Banks whose rows must have no view after the step, because they no longer match or are
        // scrolled away.
        std::vector<std::string> gone;
    };
    // The steps build on each other, so their order matters: "bay bank" is typed while the table
    // is still scrolled by 900, which is why bay_0 matches and yet has no view. "bay bank 1"
    // leaves bay_1 and bay_10 to bay_19, and "bayz" leaves no bank.
    const std::vector<Step> steps = {
        {"b", [&] { type("b"); }, {}},
        {"a row selected and another pressed, then typed on",
         [&] {
             // The cells must exist before one is selected and another pressed. Both marks belong
             // to rows of the "b" search and must be gone from the cells that show "bay".
             window_->layoutIfNeeded();
             table.selectRowAtIndexPath(ui::IndexPath{0, 1}, false, ui::TableViewScrollPosition::None);
             if (const auto cell = table.cellForRowAtIndexPath({0, 2}))
                 cell->setHighlighted(true, false);
             type("bay");
         },
         {"harbor_xf", "ins_orv_baltic"}},
        {"scrolled", [&] { table.setContentOffset({0, 900}); }, {"bay_0", "bay_1"}},
        {"bay bank, scrolled", [&] { type("bay bank"); }, {"bay_0", "bayside_gb"}},
        {"back to the top", [&] { table.setContentOffset({0, 0}); }, {"bay_20"}},
        {"bay bank 1", [&] { type("bay bank 1"); }, {"bay_2", "bay_29"}},
        {"nothing found", [&] { type("bayz"); }, {"bay_1", "bay_10"}},
        {"harbor", [&] { type("harbor"); }, {"bay_1"}},
        {"b again", [&] { type("b"); }, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ui::testing::runUntilIdle();
        cellsMatchTheirRows();
        for (const auto& code : step.gone)
            EXPECT_FALSE(ui::input::findView("banklist.bank." + code)) << code;
    }
    // Missing in several steps before, and back as the first row for "b".
    EXPECT_TRUE(ui::input::findView("banklist.bank.bay_0"));
}

// The bank row places its parts itself: the logo centred down the row at the leading edge, the
// name and the service under it after the logo, each as wide as its text up to the trailing
// inset, mirrored right to left, and placed again when the row is given another bank.
TEST_F(OBBankListTest, TheBankRowPlacesItsPartsForEveryNameAndDirection) {
    const auto cell = ui::Layouts::firstOfClass<OBBankTableCell>(OBBankTableCell::kClassName);
    ASSERT_TRUE(cell);
    cell->setFrame({0, 0, 375, OBBankTableCell::kRowHeight});
    // The accessory may take room from the content view, so the expected places below are worked
    // out from the content's own width and not from 375.
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    const std::string longName(160, 'W');
    const struct {
        const char* what;
        std::string name;
        bool rightToLeft;
    } cases[] = {
        {"short", "Bay Bank", false},
        {"too long for the row", longName, false},
        {"short, right to left", "Bay Bank", true},
        {"too long, right to left", longName, true},
        {"short again, right to left", "Hillside Savings", true},
    };
    // One cell goes through the cases in turn, so a frame left from the name or direction before
    // would show. This is why a short name follows a long one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cell->setSemanticContentAttribute(c.rightToLeft ? ui::SemanticContentAttribute::ForceRightToLeft
                                                        : ui::SemanticContentAttribute::ForceLeftToRight);
        cell->layoutIfNeeded();
        // Laid out already: the new bank alone moves the parts.
        cell->setTitle(c.name, "Salt Edge", nullptr);
        cell->layoutIfNeeded();
        const fnd::Rect content = cell->contentView()->bounds();
        const double width = content.size.width;
        // Turns a distance from the leading edge into an x. In a content 340 wide, the logo, 45
        // wide and 15 from the edge, stands at 15 from left to right, and at 340 - 15 - 45 = 280
        // mirrored.
        const auto leadingX = [&](double leading, double partWidth) {
            return c.rightToLeft ? width - leading - partWidth : leading;
        };
        // What is left for the texts: they start 72 from the leading edge and stop 8 before the
        // trailing one. A content 340 wide leaves 260.
        const double room = width - 8 - 72;
        ASSERT_GT(room, 100);
        EXPECT_EQ(cell->customImageView()->frame(), fnd::Rect(leadingX(15, 45), 15, 45, 30));
        const auto& title = *cell->titleLabel();
        const auto& detail = *cell->detailLabel();
        for (const ui::Label* label : {&title, &detail}) {
            // A short name is as wide as its text and a long one is cut at `room`. Right to left
            // this decides the x as well, since the text is placed from its trailing end.
            const double expected = std::min(label->intrinsicContentSize().width, room);
            EXPECT_DOUBLE_EQ(label->frame().size.width, expected) << label->text();
            EXPECT_DOUBLE_EQ(label->frame().origin.x, leadingX(72, expected)) << label->text();
            EXPECT_DOUBLE_EQ(label->frame().size.height, label->intrinsicContentSize().height);
        }
        EXPECT_DOUBLE_EQ(title.frame().origin.y, 10);
        EXPECT_DOUBLE_EQ(detail.frame().origin.y, title.frame().origin.y + title.frame().size.height + 2);
        if (c.name == longName) {
            EXPECT_DOUBLE_EQ(title.frame().size.width, room) << "the name runs past the trailing inset";
        }
    }
}

// Every keystroke gives the search field the list's tint and its placeholder again: a field
// that lost them (as a field does when its look is reset) has them back at the next key.
TEST_F(OBBankListTest, AKeystrokeGivesTheSearchFieldItsTintAndPlaceholderAgain) {
    const auto list = show();
    ASSERT_TRUE(list);
    const auto field = list->searchBar()->searchTextField();
    ASSERT_TRUE(field);
    // Taken from the freshly shown list, so the test compares with what the list itself set and
    // does not repeat the theme's colours.
    const cg::Color tint = field->textColor();
    ASSERT_TRUE(field->attributedPlaceholder());
    const fnd::AttributedString placeholder = *field->attributedPlaceholder();
    const cg::Color other(0.9, 0.1, 0.1, 1);
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"text colour", [&] { field->setTextColor(other); }},
        {"tint", [&] { field->setTintColor(other); }},
        {"placeholder", [&] { field->setAttributedPlaceholder(fnd::AttributedString("Search")); }},
        {"nothing", [] {}},
    };
    std::string typed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        // The text grows by a letter each time, so each case is a real change of the field. The
        // last case spoils nothing, and shows that a keystroke leaves an intact look as it was.
        typed += "h";
        typeInto(*list, typed);
        EXPECT_EQ(field->textColor(), tint);
        EXPECT_EQ(field->ownTintColor(), std::optional<cg::Color>(tint));
        EXPECT_EQ(field->attributedPlaceholder(), std::optional<fnd::AttributedString>(placeholder));
    }
}

TEST_F(OBBankListTest, APassedCheckGoesOnToAccountSelectionWithTheModeTheCheckCalledFor) {
    auto account = std::make_shared<Balance>();
    account->setName("Everyday");
    struct Case {
        const char* name;
        bool withAccount;
        bool reselect;
        std::optional<std::string> reportedCode;
        std::string bank;
        OBControllerMode mode;
    };
    // The router finds a reported bank by code among the cached lists.
    plaid_->cacheAnswer = {bankOf("ins_orv_harbor_2", "Harbor Credit Union", 3)};
    // The mode is chosen in this order: 5 when accounts must be chosen again, even with an account
    // given; 0 with an account; else the list's own 4. "ins_gone" is not among the cached banks,
    // so the tapped bank goes on, and with an account given the mode is 0.
    const std::vector<Case> cases = {
        {"new accounts", false, false, std::nullopt, "ins_orv_harbor", 4},
        {"an account to bind", true, false, std::nullopt, "ins_orv_harbor", 0},
        {"accounts chosen again", true, true, std::nullopt, "ins_orv_harbor", 5},
        {"chosen again, no account", false, true, std::nullopt, "ins_orv_harbor", 5},
        {"the same code reported", false, false, std::string("ins_orv_harbor"), "ins_orv_harbor", 4},
        {"another code, found", false, false, std::string("ins_orv_harbor_2"), "ins_orv_harbor_2", 4},
        {"another code, unknown", true, false, std::string("ins_gone"), "ins_orv_harbor", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // So that `checker` cannot hand back the checker of the case before if this list made
        // none.
        checkers_.clear();
        const auto list = show(false, c.withAccount ? account : nullptr);
        ASSERT_TRUE(list);
        typeInto(*list, "harbor c");
        ASSERT_TRUE(rowsBecome(*list, {"ins_orv_harbor"}));
        window_->layoutIfNeeded();
        tapBank("ins_orv_harbor");
        ASSERT_TRUE(checker());
        ASSERT_TRUE(checker()->running());
        EXPECT_EQ(checker()->asked, std::vector<uint64_t>{0});
        EXPECT_EQ(checker()->bank()->bankCode(), "ins_orv_harbor");
        EXPECT_EQ(checker()->balance(), c.withAccount ? account : nullptr);
        EXPECT_TRUE(checker()->needsRenewConnectionOnError());
        EXPECT_EQ(checker()->presentingController(), stack_);
        EXPECT_EQ(checker()->analyticsConnectBankingDataSource(), funnel_);
        EXPECT_TRUE(list->bankWasSelected());
        EXPECT_EQ(list->selectedBank()->bankCode(), "ins_orv_harbor");

        checker()->finish(true, c.reselect, std::nullopt, c.reportedCode);
        // The list goes on to account selection on a later turn of the main queue, so the screen
        // is not there yet when `finish` returns.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return accountList() != nullptr; }, kWait));
        const auto accounts = accountList();
        EXPECT_EQ(accounts->bank()->bankCode(), c.bank);
        EXPECT_EQ(accounts->mode(), c.mode);
        // The list takes over the new mode itself, it does not just pass it on. Each case
        // therefore needs a fresh list that starts in mode 4.
        EXPECT_EQ(list->mode(), c.mode);
        EXPECT_EQ(accounts->balance(), c.withAccount ? account : nullptr);
        EXPECT_EQ(accounts->obConfigurationManager(), manager_);
        EXPECT_EQ(accounts->analyticsConnectBankingDataSource(), funnel_);
        EXPECT_EQ(accounts->delegate(), std::static_pointer_cast<OBAccountListViewControllerDelegate>(list));
        // The segue lets the bank go.
        EXPECT_FALSE(list->selectedBank());
        // Takes this case's screens down before `show` builds a new window for the next one.
        window_->setRootViewController(nullptr);
        ui::testing::runUntilIdle();
    }
}

TEST_F(OBBankListTest, AFailedCheckLetsTheBankGoAndShowsOnlyAnErrorItCameWith) {
    const auto list = show();
    ASSERT_TRUE(list);
    typeInto(*list, "hill");
    ASSERT_TRUE(rowsBecome(*list, {"hills_xf"}));
    window_->layoutIfNeeded();
    // Cancelled without an error: nothing is shown.
    tapBank("hills_xf");
    ASSERT_TRUE(checker() && checker()->running());
    // A check that ends with false and no error is a cancelled one: the bank is let go, and the
    // list stays as it was.
    checker()->finish(false, false, std::nullopt, std::nullopt);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(list->selectedBank());
    EXPECT_FALSE(stack_->presentedViewController());
    EXPECT_EQ(stack_->topViewController(), list);
    // With an error: its text in an alert without a title; another tap checks again.
    tapBank("hills_xf");
    ASSERT_TRUE(checker()->running());
    checker()->finish(false, false, errorWith("The bank is not available"), std::nullopt);
    ui::testing::runUntilIdle();
    // The alert is presented by the stack, not by the list.
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(stack_->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->title().empty());
    EXPECT_EQ(alert->message(), std::optional<std::string>("The bank is not available"));
    EXPECT_FALSE(list->selectedBank());
    // Two checks on one checker: the list keeps it and uses it again. It also shows that a failed
    // check frees the list, as the second tap would otherwise have closed it.
    EXPECT_EQ(checker()->asked.size(), 2u);
    EXPECT_EQ(stack_->topViewController(), list);
}

TEST_F(OBBankListTest, ATapWhileABankIsBeingOpenedClosesTheListInsteadOfCheckingAgain) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        setEnvironment(pad ? ui::Environment::pad() : ui::Environment::phone());
        checkers_.clear();
        // Pushed above another screen, so that the phone has somewhere to go back to and the two
        // ways of closing can be told apart.
        const auto list = show(true);
        ASSERT_TRUE(list);
        typeInto(*list, "h");
        ASSERT_TRUE(rowsBecome(*list, {"harbor_xf", "hills_xf", "harbour_gb", "ins_orv_harbor"}));
        window_->layoutIfNeeded();
        tapBank("harbor_xf");
        ASSERT_TRUE(checker() && checker()->running());
        tapBank("hills_xf");
        // Still one check and one checker: the second tap neither started its own check nor
        // replaced the running one.
        EXPECT_EQ(checker()->asked.size(), 1u);
        EXPECT_EQ(checkers_.size(), 1u);
        if (pad) {
            // The presented flow goes.
            EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !root_->presentedViewController(); }, kWait));
        } else {
            // Back one screen.
            EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return stack_->topViewController() == below_; }, kWait));
        }
        window_->setRootViewController(nullptr);
        ui::testing::runUntilIdle();
    }
}

TEST_F(OBBankListTest, LeavingTellsTheConnectFunnelHowTheSearchEnded) {
    struct Case {
        const char* name;
        bool pushed;
        const char* typed;
        bool chooseBank;
        std::vector<std::string> events;
        bool released;
    };
    // What counts is a chosen bank first, then whether a search was made at all. "harbor" does
    // find banks, yet leaving without taking one is told as "bankNotFound"; leaving without typing
    // is "btBack".
    const std::vector<Case> cases = {
        {"closed without a search", false, "", false, {"obSearchBankComplete:btBack"}, true},
        {"back after a search", true, "harbor", false, {"obSearchBankComplete:bankNotFound"}, true},
        {"closed after choosing a bank", false, "harbor", true,
         {"obSearchBankComplete:continueWithBank"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->events.clear();
        // One funnel serves the whole table, so what the case before left in it is put back first.
        funnel_->setNeedsDeallocate(false);
        AnalyticsManager::sharedManager()->addDataSource(funnel_);
        // The manager wires the source to itself; the test listens instead.
        funnel_->setUpdateDelegate(recorder_);
        const auto list = show(c.pushed);
        ASSERT_TRUE(list);
        if (*c.typed) {
            typeInto(*list, c.typed);
            ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return list->currentState() == 2; }, kWait));
        }
        if (c.chooseBank) {
            window_->layoutIfNeeded();
            tapBank("harbor_xf");
            ASSERT_TRUE(checker() && checker()->running());
            // The check fails here, and still the bank counts as chosen: the choice is made with
            // the tap, not with the outcome.
            checker()->finish(false, false, std::nullopt, std::nullopt);
        }
        if (c.pushed) {
            // The back item.
            ASSERT_TRUE(list->backButton());
            ui::input::tap(list->backButton());
            EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return stack_->topViewController() == below_; }, kWait));
        } else {
            const auto close = std::dynamic_pointer_cast<ui::BarButtonItem>(
                list->navigationItem()->leftBarButtonItem());
            ASSERT_TRUE(close);
            EXPECT_EQ(close->accessibilityIdentifier(), "banklist.close");
            EXPECT_EQ(close->title(), std::optional<std::string>("Cancel"));
            ui::input::tap(close);
            EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !root_->presentedViewController(); }, kWait));
        }
        // Compared as a whole list, so a second event on leaving would not match.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return recorder_->taken() == c.events; }, kWait))
            << ::testing::PrintToString(recorder_->taken());
        // The two ways of ending differ. After a chosen bank the manager no longer has the source,
        // and its flag stays false; otherwise the manager still has it, and the flag marks it for
        // release.
        EXPECT_EQ(funnel_->needsDeallocate(), c.released);
        // A chosen bank ends the funnel at the manager; otherwise it stays for its last event.
        EXPECT_EQ(AnalyticsManager::sharedManager()->getDataSourceWithType(5) == nullptr, c.chooseBank);
        // The cases without a chosen bank leave the source with the manager, where the next one's
        // `addDataSource` would meet it.
        AnalyticsManager::sharedManager()->removeDataSourceWithType(5);
        window_->setRootViewController(nullptr);
        ui::testing::runUntilIdle();
    }
}

TEST_F(OBBankListTest, TheKeyboardLeavesRoomUnderTheLastRowsUntilItHides) {
    const auto list = show();
    ASSERT_TRUE(list);
    // The keyboard slides up from below the window: 667 - 291 = 376. The footer must take the
    // keyboard's height of 291.
    ui::KeyboardTransition shown;
    shown.beginFrame = fnd::Rect(0, 667, 375, 291);
    shown.endFrame = fnd::Rect(0, 376, 375, 291);
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardDidShowNotification, nullptr,
                                                  shown.userInfo());
    const auto footer = list->tableView()->tableFooterView();
    ASSERT_TRUE(footer);
    EXPECT_DOUBLE_EQ(footer->frame().size.height, 291);
    EXPECT_DOUBLE_EQ(footer->frame().size.width, list->tableView()->bounds().size.width);
    EXPECT_EQ(footer->backgroundColor(), std::optional<cg::Color>(cg::Color::clear()));
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardDidHideNotification);
    // The footer is taken away, not just made zero high.
    EXPECT_FALSE(list->tableView()->tableFooterView());
}

TEST_F(OBBankListTest, OnlyTheSupportLinkRunsTheSupportAction) {
    const auto list = show<SupportCountingList>();
    ASSERT_TRUE(list);
    const auto& data = list->viewData();
    // The sentence carries the link once, titled, in the full tint; the rest at half.
    const auto text = data.getSupportAttributedText();
    std::vector<std::string> links;
    // Goes through the sentence by its runs of equal attributes, so that the text before and after
    // the link is checked for the paler tint too.
    for (const auto& run : text.runs()) {
        if (run.attributes.link) {
            links.push_back(*run.attributes.link);
            EXPECT_EQ(text.attributedSubstringFromRange(run.range).string(), "Contact support");
            EXPECT_EQ(run.attributes.foregroundColor, data.tintColor().rgba());
        } else {
            EXPECT_EQ(run.attributes.foregroundColor, data.tintColor().colorWithAlphaComponent(0.5).rgba());
        }
    }
    // Comparing the whole list also fails when the link is missing or stands there twice.
    EXPECT_EQ(links, std::vector<std::string>{data.supportLink()});
    EXPECT_EQ(text.string().find("{link}"), std::string::npos);
    EXPECT_EQ(data.notFoundAttributedText().string(), "Nothing found");
    ASSERT_TRUE(list->supportLinkViewModel());
    // The handler is called directly with a foreign link first: it must be ignored, and the count
    // below stays at 0.
    list->supportLinkViewModel()->linkActionHandler()("https://orvane.example/support");
    EXPECT_EQ(list->supportShown, 0);
    list->supportLinkViewModel()->linkActionHandler()(data.supportLink());
    EXPECT_EQ(list->supportShown, 1);
}

TEST_F(OBBankListTest, TheAccountSelectionsRenewalAndReconnectGoThroughTheRouterAndTheCheck) {
    const auto coordinator = std::make_shared<RecordingConnectionDelegate>();
    const auto list = show();
    ASSERT_TRUE(list);
    const auto bank = bankOf("harbor_xf", "Harbor Federal Bank", 1);
    // Without the application's coordinator nothing is renewed.
    list->needUpdateBankConnection(bank);
    // The list cannot pass on the provider's answers without a coordinator, so it does not even
    // ask the provider.
    EXPECT_EQ(direct_->count("reconnectBank"), 0u);
    OBBankListViewController::setConnectionsCoordinatorSource([coordinator] { return coordinator; });
    list->needUpdateBankConnection(bank);
    EXPECT_EQ(direct_->calls().back(), "reconnectBank harbor_xf");
    // Reconnecting runs the check again for the bank.
    list->needReconnectBank(bank);
    // No row was tapped: the request alone starts the check, through the same checker a tap would
    // use.
    ASSERT_TRUE(checker() && checker()->running());
    EXPECT_EQ(checker()->bank(), bank);
}

}  // namespace
}  // namespace orv
