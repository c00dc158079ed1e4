// today_bridge_bench: the application's side of the Today widget on an open in-process profile
// (the bench profile's reference lists: 40 accounts of the four kinds, 150 categories, of which
// the widget lists 7), both sides timed in the same run, each as "ratio":
//
// - saving the widget data as the reminders do after each schedule: `generateWidgetData` with
//   64 reminders (the widget's 7 categories, its 20 accounts, the reminder list, then the
//   suite's keys in one synchronisation), with the 20
//   custom pictures of those categories and accounts already copied into the picture folders;
//   against writing the same three property lists ("notifications.xml", "category.xml",
//   "balance.xml", the values the manager wrote) with `fnd::PropertyList` alone. The goal is
//   2 or less.
// - applying 1,000 quick adds: an "addActions.xml" recorded by the extension's
//   `TodayWidgetAddLogic` (untimed), applied by `performChangesFromTodayWidget`; against saving
//   the same 1,000 transactions (same accounts, categories, amounts and dates, keys of their
//   own) through `TransactionLogic::saveTransaction` directly. The goal is 1.5 or less.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/features/today/TodayWidgetManager.h"
#include "app/kit/services/LocalNotification.h"
#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"

namespace {

namespace fs = std::filesystem;
using orv::TodayContract;
using orv::TodayWidgetManager;

constexpr int kBridgeReminders = 64;
constexpr int kBridgePlans = 16;
constexpr int kBridgeQuickAdds = 1000;
// The widget's 7 categories and the first 13 of its accounts carry custom pictures.
constexpr size_t kBridgeCategoryPictures = 7;
constexpr size_t kBridgeAccountPictures = 13;
constexpr size_t kBridgePictures = kBridgeCategoryPictures + kBridgeAccountPictures;

// A custom picture's name: with ".png", longer than the 22 characters from which the widget
// loads it from the picture folders.
std::string bridgePictureName(const std::string& kind, size_t index) {
    return "BenchPicture-" + kind + "-" + std::to_string(index);
}

bool writeBridgePicture(const fs::path& file) {
    const auto picture = cg::Image::imageWithPixels(
        96, 96, std::vector<cg::Pixel>(96 * 96, {40, 120, 200, 255}));
    const fnd::Data png = picture ? picture->pngData() : fnd::Data();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
    return !png.empty() && out.good();
}

// The bench profile opened as the application's profile: the profile list names it last and
// holds its provider, so the manager finds it as it finds the open profile.
class TodayBridgeFixture {
public:
    TodayBridgeFixture() : ledger_(orv::bench::LedgerBenchProfile::ReferenceListsOnly{}) {
        if (!ledger_.ok()) {
            return;
        }
        provider_ = ledger_.provider();
        accounts_ = orv::AccountDataProvider::initSharedProvider();
        if (!accounts_) {
            return;
        }
        auto profile = orv::UserAccount::create();
        profile->setPrimaryKey(provider_->accountPrimaryKey());
        profile->setName("Bench");
        accounts_->setLastAccount(profile);
        accounts_->setDataProvider(provider_);
        orv::TodayWidgetAddLogic::resetCachedValues();
        ok_ = addPictures() && makeReminders();
    }
    ~TodayBridgeFixture() {
        if (accounts_) {
            accounts_->setDataProvider(nullptr);
            accounts_->setLastAccount(nullptr);
        }
        orv::TodayWidgetAddLogic::resetCachedValues();
    }
    TodayBridgeFixture(const TodayBridgeFixture&) = delete;
    TodayBridgeFixture& operator=(const TodayBridgeFixture&) = delete;

    bool ok() const { return ok_; }
    orv::TransactionLogic& transactions() const { return *ledger_.transactions(); }
    orv::DatabaseProvider& provider() const { return *provider_; }
    fs::path container() const { return TodayWidgetManager::containerPath(); }
    fs::path profileFolder() const { return container() / provider_->accountPrimaryKey(); }

    // What the application does when it resigns.
    void saveWidgetData() const { TodayWidgetManager::generateWidgetData(reminders_); }

    // The distinct picture files in the profile's three picture folders.
    size_t copiedPictures() const {
        std::set<std::string> names;
        for (const char* folder : {TodayContract::kIconsFolder, TodayContract::kCategoryIconsFolder,
                                   TodayContract::kBalanceIconsFolder}) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(profileFolder() / folder, error)) {
                names.insert(entry.path().filename().string());
            }
        }
        return names.size();
    }

private:
    // Custom pictures for the widget's categories and its first accounts, in the profile's
    // picture folder and on the records.
    bool addPictures() {
        auto categories = provider_->getLogic<orv::CategoryLogic>();
        auto balances = ledger_.balances();
        const auto folder = provider_->getGuideImagesPath();
        if (!categories || !folder) {
            return false;
        }
        std::error_code error;
        fs::create_directories(*folder, error);
        const orv::WriteOptions quiet{.perform = false, .sendICloud = false};
        const auto widgetCategories = categories->getArrayForWidget();
        if (widgetCategories.size() != kBridgeCategoryPictures) {
            return false;
        }
        for (size_t i = 0; i < widgetCategories.size(); ++i) {
            const std::string name = bridgePictureName("category", i);
            widgetCategories[i]->setImageName(name);
            if (!writeBridgePicture(*folder / (name + ".png")) ||
                !categories->editObject(widgetCategories[i], quiet).ok()) {
                return false;
            }
        }
        const auto widgetAccounts =
            TodayWidgetManager::widgetAccountOrder(balances->getArrayByBalanceTypeIsList(0, true),
                                                   balances->getArrayByBalanceTypeIsList(1, true));
        if (widgetAccounts.size() < kBridgeAccountPictures) {
            return false;
        }
        for (size_t i = 0; i < kBridgeAccountPictures; ++i) {
            const std::string name = bridgePictureName("account", i);
            widgetAccounts[i]->setImageName(name);
            if (!writeBridgePicture(*folder / (name + ".png")) ||
                !balances->editObject(widgetAccounts[i], quiet).ok()) {
                return false;
            }
        }
        categories_ = widgetCategories;
        accountsListed_ = widgetAccounts;
        return true;
    }

    // 64 reminders of 16 monthly expense plans, four months each, filled as the reminder
    // rebuild fills them for the widget.
    bool makeReminders() {
        const double day = 86400;
        const double start = fnd::Date::now().timeIntervalSince1970() - day;
        for (int i = 0; i < kBridgeReminders; ++i) {
            const int plan = i % kBridgePlans;
            auto transaction = orv::Transaction::createClear();
            transaction->setPrimaryKey("BENCH-PLAN-" + std::to_string(plan));
            transaction->setTransactionClassType(orv::Transaction::kClassPlanned);
            auto rule = orv::Periodicity::create();
            rule->setPeriodicityType(4);
            transaction->setPeriodicity(rule);
            transaction->setCashFlow(accountsListed_[plan % accountsListed_.size()]);
            transaction->addCategories(categories_[plan % categories_.size()])
                ->setSum(10 + plan * 3.5);
            transaction->setDescription("Payment " + std::to_string(plan));
            const fnd::Date date(start + plan * day / 2 + (i / kBridgePlans) * 30 * day);
            transaction->setDate(date);
            auto reminder = orv::LocalNotification::create();
            reminder->configureForWidget(transaction);
            reminder->setTransactionPrimaryKey(transaction->primaryKey());
            reminder->setTransactionPlanDate(date);
            if (reminder->twName().empty()) {
                return false;
            }
            reminders_.push_back(reminder);
        }
        return true;
    }

    orv::bench::LedgerBenchProfile ledger_;
    std::shared_ptr<orv::DatabaseProvider> provider_;
    std::shared_ptr<orv::AccountDataProvider> accounts_;
    std::vector<std::shared_ptr<orv::Categories>> categories_;
    std::vector<std::shared_ptr<orv::Balance>> accountsListed_;
    std::vector<std::shared_ptr<orv::LocalNotification>> reminders_;
    bool ok_ = false;
};

// One fixture for the program's run: the profile list and the container's suite are the
// process's own.
std::unique_ptr<TodayBridgeFixture>& bridgeFixture() {
    static std::unique_ptr<TodayBridgeFixture> fixture;
    return fixture;
}

TodayBridgeFixture* openBridgeFixture(benchmark::State& state) {
    auto& fixture = bridgeFixture();
    if (!fixture) {
        fixture = std::make_unique<TodayBridgeFixture>();
    }
    if (!fixture->ok()) {
        state.SkipWithError("the profile could not be made");
        return nullptr;
    }
    return fixture.get();
}

void BM_TodayWidgetData(benchmark::State& state) {
    TodayBridgeFixture* fixture = openBridgeFixture(state);
    if (!fixture) {
        return;
    }
    // The first save copies the pictures; the timed ones find them there.
    fixture->saveWidgetData();
    fnd::RunLoop::main().runUntilIdle();
    const size_t pictures = fixture->copiedPictures();
    if (pictures != kBridgePictures) {
        state.SkipWithError(("the pictures were not copied: " + std::to_string(pictures)).c_str());
        return;
    }
    const fs::path container = fixture->container();
    const char* files[] = {TodayContract::kNotificationsFile, TodayContract::kCategoryFile,
                           TodayContract::kBalanceFile};
    std::vector<fnd::Value> written;
    size_t entries = 0;
    for (const char* file : files) {
        written.emplace_back(orv::TodayFiles::readArray(container / file));
        entries += written.back().count();
    }
    if (written[0].count() != kBridgeReminders || written[1].count() != kBridgeCategoryPictures ||
        written[2].count() != 20) {
        state.SkipWithError("the widget's lists are not the fixture's");
        return;
    }
    const fs::path plain = container.parent_path() / "plain-lists";
    fs::create_directories(plain);
    orv::bench::measureRatio(
        state,
        [&] {
            fixture->saveWidgetData();
            return entries;
        },
        [&] {
            double count = 0;
            for (size_t i = 0; i < written.size(); ++i) {
                if (!fnd::PropertyList::writeFile(written[i], plain / files[i]).ok()) {
                    state.SkipWithError("write failed");
                }
                count += static_cast<double>(written[i].count());
            }
            return count;
        },
        [] { fnd::RunLoop::main().runUntilIdle(); });
    state.counters["pictures"] = static_cast<double>(fixture->copiedPictures());
}
BENCHMARK(BM_TodayWidgetData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// What the extension records: 1,000 quick adds over the widget's categories and accounts.
bool recordQuickAdds() {
    const auto categories = orv::TodayWidgetAddLogic::getCategoryArray();
    const auto accounts = orv::TodayWidgetAddLogic::getBalanceArray();
    if (categories.empty() || accounts.empty()) {
        return false;
    }
    for (int i = 0; i < kBridgeQuickAdds; ++i) {
        const double amount = 1.25 + (i % 40) * 2.5;
        if (!orv::TodayWidgetAddLogic::saveTransactionWithCategory(
                *categories[i % categories.size()], *accounts[i % accounts.size()], amount)) {
            return false;
        }
    }
    return true;
}

// The transaction the manager makes of a quick add, under a key of its own.
std::shared_ptr<orv::Transaction> plainQuickAdd(orv::DatabaseProvider& provider,
                                                const orv::TodayAddActionEntry& entry) {
    auto category = std::dynamic_pointer_cast<orv::Categories>(
        provider.getLogic<orv::CategoryLogic>()->getObject(entry.categoryPK));
    auto account = std::dynamic_pointer_cast<orv::Balance>(
        provider.getLogic<orv::BalanceLogic>()->getObject(entry.balancePK));
    if (!category || !account) {
        return nullptr;
    }
    auto transaction = orv::Transaction::createClear();
    transaction->setPeriodicity(orv::Periodicity::create());
    transaction->setPrimaryKey(fnd::makeUUIDString());
    transaction->setCashFlow(account);
    transaction->addCategories(category)->setSum(entry.amount);
    transaction->setDate(entry.date);
    return transaction;
}

void BM_TodayQuickAdds(benchmark::State& state) {
    TodayBridgeFixture* fixture = openBridgeFixture(state);
    if (!fixture) {
        return;
    }
    auto& transactions = fixture->transactions();
    // The widget's lists the extension reads (the data bench may have run first).
    fixture->saveWidgetData();
    const fs::path requests = fixture->profileFolder() / TodayContract::kAddActionsFile;
    double applySeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        if (!recordQuickAdds()) {
            state.SkipWithError("the quick adds could not be recorded");
            return;
        }
        const auto entries = orv::decodeTodayEntries<orv::TodayAddActionEntry>(
            orv::TodayFiles::readArray(requests), TodayContract::kAddActionsFile);
        std::vector<std::shared_ptr<orv::Transaction>> plain;
        for (const auto& entry : entries) {
            plain.push_back(plainQuickAdd(fixture->provider(), entry));
            if (!plain.back()) {
                state.SkipWithError("a quick add's category or account is missing");
                return;
            }
        }
        if (entries.size() != static_cast<size_t>(kBridgeQuickAdds)) {
            state.SkipWithError("the extension did not record every quick add");
            return;
        }
        fnd::RunLoop::main().runUntilIdle();

        auto start = orv::bench::BenchClock::now();
        TodayWidgetManager::performChangesFromTodayWidget();
        const double applied = orv::bench::secondsFrom(start);
        fnd::RunLoop::main().runUntilIdle();
        const bool allStored = std::all_of(entries.begin(), entries.end(), [&](const auto& entry) {
            return transactions.getObjectFromBase(entry.id) != nullptr;
        });
        std::error_code error;
        if (!allStored || fs::exists(requests, error) ||
            fs::exists(fixture->profileFolder() / TodayWidgetManager::kRejectedQuickAddsFile,
                       error)) {
            state.SkipWithError("the quick adds were not all applied");
            return;
        }

        start = orv::bench::BenchClock::now();
        bool saved = true;
        for (const auto& transaction : plain) {
            saved = transactions.saveTransaction(transaction, nullptr) && saved;
        }
        const double plainSaved = orv::bench::secondsFrom(start);
        fnd::RunLoop::main().runUntilIdle();
        if (!saved) {
            state.SkipWithError("a transaction could not be saved");
            return;
        }
        applySeconds += applied;
        plainSeconds += plainSaved;
        state.SetIterationTime(applied);
    }
    state.counters["quick_adds"] = kBridgeQuickAdds;
    state.counters["plain_s"] = plainSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = plainSeconds > 0 ? applySeconds / plainSeconds : 0;
}
BENCHMARK(BM_TodayQuickAdds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

ORVANE_BENCH_MAIN(today_bridge_bench) {
    // Saves tell their observers on the main queue; this thread drains it between the timings.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    const int status = orv::bench::runBenchmarks(argc, argv);
    bridgeFixture().reset();
    return status;
}
