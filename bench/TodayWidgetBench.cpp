// The Today widget's refresh: a host update that finds a new stamp and reloads 64 reminders and
// 7 categories, then lays out and draws the expanded widget, against reading the same two
// property lists with PropertyList and drawing the same rows' texts, badges and the categories'
// rings straight into an image context of the widget's size, in the same run (the counter
// "ratio", the goal is 2 or less).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "extensions/today/TodayViewController.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/views/TodayViews.h"
#include "extensions/today/views/WidgetColors.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/today/TodayHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

using orv::bench::BenchClock;
using orv::bench::secondsFrom;

constexpr int kTodayWidgetReminders = 64;
constexpr int kTodayWidgetCategories = 7;
constexpr double kTodayWidgetScale = 2;

bool writeTodayWidgetFiles(const std::filesystem::path& container) {
    std::vector<orv::TodayReminderEntry> reminders;
    for (int i = 0; i < kTodayWidgetReminders; ++i) {
        orv::TodayReminderEntry entry;
        entry.name = "Payment " + std::to_string(i);
        entry.date = orv::bench::kBenchProfileNow + 600.0 * i;
        entry.image = "101";
        entry.amount = "$" + std::to_string(10 + i) + ".00";
        entry.expense = i % 3 != 0;
        entry.income = i % 3 == 0;
        entry.planpk = "plan" + std::to_string(i);
        reminders.push_back(entry);
    }
    if (!orv::TodayFiles::writeArray(orv::encodeTodayEntries(reminders),
                                     container / orv::TodayContract::kNotificationsFile)) {
        return false;
    }
    std::vector<orv::TodayCategoryEntry> categories;
    for (int i = 0; i < kTodayWidgetCategories; ++i) {
        orv::TodayCategoryEntry entry;
        entry.name = "Category " + std::to_string(i);
        entry.image = "10" + std::to_string(i + 1);
        entry.primaryKey = "cat" + std::to_string(i);
        entry.plan = 100;
        entry.fact = 15.0 * i;
        categories.push_back(entry);
    }
    return bool(orv::TodayFiles::writeArray(orv::encodeTodayEntries(categories),
                                            container / orv::TodayContract::kCategoryFile));
}

// Empty when the main bundle is the extension's, as in orvane-today; else what is wrong.
std::string missingTodayBundle() {
    const auto& bundle = fnd::Bundle::mainBundle();
    const fnd::Value principal = bundle.objectForInfoDictionaryKey("NSExtension");
    if (!principal.isDictionary() ||
        principal["NSExtensionPrincipalClass"].stringOr("") !=
            orv::TodayViewController::kClassName) {
        return "the main bundle is not the Today extension's: " + bundle.bundlePath().string();
    }
    return {};
}

// Empty when the pictures the expanded widget draws are found: the extension's own (row
// backgrounds, type icons, the panel's buttons, the add button) and the application's
// category pictures the rows name; else the first missing name.
std::string missingTodayPictures() {
    for (const char* name : {"empty", "transactionPlanned", "transactionOverdue", "paid", "later",
                             "info", "delete", "plusIcon", "101"}) {
        if (!cg::Image::imageNamed(name)) {
            return std::string("the picture \"") + name + "\" is not found";
        }
    }
    return {};
}

// The floor: both lists read, then each shown row's name, date text and badge, and each
// category's ring, drawn directly.
void drawTodayWidgetFloor(const std::filesystem::path& container, fnd::Size size, int rows) {
    const auto reminders =
        fnd::PropertyList::readFile(container / orv::TodayContract::kNotificationsFile);
    const auto categories =
        fnd::PropertyList::readFile(container / orv::TodayContract::kCategoryFile);
    cg::ImageContextScope scope(size, true, kTodayWidgetScale);
    auto& context = scope.context();
    context.setFillColor(orv::today::WidgetColors::backgroundColor(3, size.width));
    context.fillRect(fnd::Rect(0, 0, size.width, size.height));
    fnd::TextAttributes title;
    title.font = fnd::Font::boldSystemFontOfSize(15);
    title.foregroundColor = fnd::Color::white();
    fnd::TextAttributes badge = title;
    badge.font = fnd::Font::boldSystemFontOfSize(16);
    if (categories.ok() && categories->array()) {
        int i = 0;
        for (const auto& category : *categories->array()) {
            const double x = 8 + 80.0 * i++;
            context.setStrokeColor(cg::Color(1, 1, 1, 0.3));
            context.strokeEllipseInRect(fnd::Rect(x + 17, 12, 45, 45));
            const double fact = category["fact"].doubleValue();
            context.setStrokeColor(cg::Color(1, 0.8, 0, 1));
            context.moveToPoint(x + 39.5 + 22.5, 34.5);
            context.addArc(x + 39.5, 34.5, 22.5, -M_PI / 2, -M_PI / 2 + 2 * M_PI * fact / 100,
                           false);
            context.strokePath();
            context.drawText(category["name"].stringOr(""), fnd::Point(x + 10, 62), title);
        }
    }
    if (reminders.ok() && reminders->array()) {
        int row = 0;
        for (const auto& reminder : *reminders->array()) {
            if (row == rows) {
                break;
            }
            const double y = 100 + 49.0 * row++;
            context.drawText(reminder["name"].stringOr(""), fnd::Point(55, y + 6), title);
            context.drawText("Dec 15, 2025", fnd::Point(55, y + 26), title);
            context.setFillColor(cg::Color(1, 0.3, 0.2, 1));
            context.fillRect(fnd::Rect(size.width - 117, y + 12, 105, 24));
            context.drawText(reminder["amount"].stringOr(""), fnd::Point(size.width - 110, y + 14),
                             badge);
        }
    }
    benchmark::DoNotOptimize(scope.image());
}

void BM_TodayWidgetRefresh(benchmark::State& state) {
    // A phone whose screen has the scale the widget is drawn at, so that its pictures are the
    // ones a screen of that scale takes (a 3× screen's pictures drawn at 2× are each resampled).
    ui::Environment phone = ui::Environment::phone();
    phone.screenScale = kTodayWidgetScale;
    ui::testing::EnvironmentScope environment(phone,
                                              ui::testing::EnvironmentScope::Measurer::Drawing);
    fnd::testing::TemporaryFolder data;
    fnd::Sandbox::setRoot(data.path());
    orv::TodayWidgetAddLogic::resetCachedValues();
    const auto container = orv::TodayWidgetAddLogic::applicationGroupContainerURL();
    auto suite = orv::TodayWidgetAddLogic::suite();
    if (container.empty() || !suite) {
        state.SkipWithError("the bundle names no app group");
        return;
    }
    if (const std::string missing = missingTodayBundle(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    orv::registerTodayExtensionClasses();
    orv::today::registerTodayViews();
    orv::TodayViewController::registerLayout();
    suite->setInteger(3, orv::TodayContract::kThemeIndexKey);
    if (!writeTodayWidgetFiles(container)) {
        state.SkipWithError("the shared files could not be written");
        return;
    }

    std::FILE* sink = std::tmpfile();
    ui::HeadlessHost headless(ui::HeadlessHost::Options{}, -1, sink);
    nc::ExtensionContext::Host links;
    links.recordLinks = true;
    links.output = sink;
    links.dataFolder = data.path();
    auto host = std::make_shared<nc::TodayHost>(
        nc::TodayHost::Options{orv::TodayViewController::kClassName, "Orvane", links});
    auto app = ui::Application::sharedApplication();
    app->setDelegate(host);
    headless.prepare(*app);
    host->applicationDidFinishLaunchingWithOptions(*app, {});
    headless.settle();
    host->changeMode(nc::DisplayMode::expanded);
    headless.settle();
    auto widget = host->principal();
    // The controller's first view took the bundle's pictures; a row, its panel and the strip
    // draw nothing where a name finds no file.
    if (const std::string missing = missingTodayPictures(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        app->setDelegate(nullptr);
        std::fclose(sink);
        return;
    }
    const auto settle = [&headless] { headless.settle(); };

    double widgetSeconds = 0;
    double floorSeconds = 0;
    double stamp = orv::bench::kBenchProfileNow;
    int64_t shownRows = 0;
    for (auto _ : state) {
        // A new stamp: the update reloads both lists.
        suite->setObject(fnd::Value(fnd::Date(stamp += 1)), orv::TodayContract::kLastUpdateKey);
        // The application writes the stamp; only the widget's reading of it is timed.
        suite->synchronize();
        BenchClock::time_point start = BenchClock::now();
        const auto result = host->performUpdate(settle, 10000);
        widget->view()->layoutIfNeeded();
        const fnd::Size size = widget->view()->bounds().size;
        {
            cg::ImageContextScope scope(size, true, kTodayWidgetScale);
            ui::Renderer::drawViewHierarchy(*widget->view(), scope.context(),
                                            widget->view()->bounds());
            benchmark::DoNotOptimize(scope.image());
        }
        const double elapsed = secondsFrom(start);
        widgetSeconds += elapsed;
        if (result != nc::UpdateResult::newData) {
            state.SkipWithError("the update found no new data");
            break;
        }
        auto* controller = dynamic_cast<orv::TodayViewController*>(widget.get());
        shownRows = controller ? controller->visibleRowCount() : 0;
        start = BenchClock::now();
        drawTodayWidgetFloor(container, size, int(shownRows));
        floorSeconds += secondsFrom(start);
        state.SetIterationTime(elapsed);
    }
    app->setDelegate(nullptr);
    std::fclose(sink);
    orv::TodayWidgetAddLogic::resetCachedValues();
    state.counters["rows"] = static_cast<double>(shownRows);
    state.counters["ratio"] = floorSeconds > 0 ? widgetSeconds / floorSeconds : 0;
}
BENCHMARK(BM_TodayWidgetRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

ORVANE_BENCH_MAIN(today_widget_bench) {
    // As orvane-today starts: the extension's bundle (its Info.plist, texts and pictures) is the
    // main one before anything reads it.
    (void)fnd::ExtensionBundle::useAsMainBundle("today");
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
