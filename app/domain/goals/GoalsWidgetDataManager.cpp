/*
 * Builds the values the widgets display and hands them to the data provider, which encodes and
 * stores them. A goal passes through GoalTableCellViewModel for its texts, colours and arc,
 * through widgetImageData() for its picture and through GoalWidgetChartBuilder for its chart. The
 * report logic has to be set before goals are updated, since a manager made by
 * initWithDefaultDataProvider() has none. The update methods only write to the store; a caller
 * that wants the widgets redrawn calls reloadWidgetTimelines() afterwards.
 */
#include "app/domain/goals/GoalsWidgetDataManager.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalTableCellViewModel.h"
#include "app/domain/goals/GoalTypeStringRepresenter.h"
#include "app/domain/goals/GoalWidgetChartBuilder.h"
#include "app/domain/goals/GoalWidgetReportLogic.h"
#include "app/domain/goals/GoalsWidgetDataProvider.h"
#include "app/domain/goals/WidgetsAnalyticDataSource.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/Image.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace orv {

// The provider must not be null: the update methods use it without checking.
GoalsWidgetDataManager::GoalsWidgetDataManager(
    std::shared_ptr<GoalsWidgetDataProvider> dataProvider)
    : dataProvider_(std::move(dataProvider)) {}

// Does not return without a usable store, because defaultProvider() ends the process when the
// suite cannot be opened.
std::shared_ptr<GoalsWidgetDataManager> GoalsWidgetDataManager::initWithDefaultDataProvider() {
    return std::make_shared<GoalsWidgetDataManager>(GoalsWidgetDataProvider::defaultProvider());
}

namespace {

// Gives the goal's picture as PNG bytes, or nothing for the default icon and whenever loading,
// resizing or encoding yields no picture. The rest of the snapshot is still made in that case.
std::optional<fnd::Data> widgetImageData(Goal& goal) {
    if (goal.imageName() == GoalsWidgetDataManager::kDefaultGoalImageName) {
        return std::nullopt;
    }
    auto image = goal.image();
    if (!image) {
        return std::nullopt;
    }
    auto resized = UIImageExtensions::resizedImageToSize(
        image, {GoalsWidgetDataManager::kImageSide, GoalsWidgetDataManager::kImageSide});
    if (!resized) {
        return std::nullopt;
    }
    // An empty result counts as no picture, so a snapshot does not carry image data of zero
    // length.
    fnd::Data png = resized->pngData();
    if (png.length() == 0) {
        return std::nullopt;
    }
    return png;
}

}  // namespace

// The goal must not be null; updateGoalsForWidgetWithGoals() filters such entries out before
// calling.
GoalWidgetModel GoalsWidgetDataManager::makeWidgetModel(const std::shared_ptr<Goal>& goal,
                                                        const std::string& profileId,
                                                        GoalWidgetReportLogic* logic) {
    // The texts, colours and arc come from the view model of the goal's table row, so the widget
    // shows the same figures as the row in its normal state.
    const GoalTableCellViewModel row(goal);
    GoalWidgetModel model;
    model.identifier = goal->primaryKey();
    model.goalType = goal->type();
    model.periodicityType = goal->periodicityType();
    model.name = goal->title();
    model.isCompleted = goal->isCompleted();
    model.isAchieved = goal->isAchieved();
    model.totalSumString = row.totalSumStringForNormalState();
    model.currentSumString = row.currentSumStringForNormalState();
    model.currentSumColorType = row.currentSumColorTypeForNormalState();
    model.imageData = widgetImageData(*goal);
    model.isStandardImage = goal->isStandartImage();
    model.goalImageTintColorType = row.goalImageTintColorType();
    model.profileId = profileId;
    // Without logic the report model stays unset and the other fields are filled as usual.
    if (logic) {
        model.reportModel = GoalWidgetChartBuilder::makeReportModel(*goal, *logic);
    }
    model.arcViewModel = row.arcViewModel();
    return model;
}

void GoalsWidgetDataManager::updateGoalsForWidgetWithGoals(
    const std::vector<std::shared_ptr<Goal>>& goals, const std::string& profileId) {
    // This check stands before the one for an empty list, so a manager without report logic does
    // not remove stored goals either.
    if (!goalReportLogic_) {
        return;
    }
    if (goals.empty()) {
        dataProvider_->removeGoals();
        return;
    }
    std::vector<GoalWidgetModel> models;
    models.reserve(goals.size());
    for (const auto& goal : goals) {
        // Null entries are skipped, so the stored list can be shorter than the given one, with the
        // order of the others kept.
        if (goal) {
            models.push_back(makeWidgetModel(goal, profileId, goalReportLogic_.get()));
        }
    }
    dataProvider_->saveGoals(models);
}

void GoalsWidgetDataManager::updateAccessForProfileId(const std::string& profileId,
                                                      bool isAllowed) {
    dataProvider_->setAccess(profileId, isAllowed);
}

void GoalsWidgetDataManager::updateCurrentProfileId(const std::string& profileId) {
    dataProvider_->setString(profileId, GoalsWidgetDataProvider::kCurrentProfileIdKey);
}

void GoalsWidgetDataManager::updateCurrentColorTheme(int64_t theme) {
    dataProvider_->setInteger(theme, GoalsWidgetDataProvider::kCurrentColorThemeKey);
}

void GoalsWidgetDataManager::updateCurrentLanguage(const std::string& language) {
    dataProvider_->setString(language, GoalsWidgetDataProvider::kCurrentLanguageKey);
}

void GoalsWidgetDataManager::updateDummyGoalModelWithCurrency(
    const std::shared_ptr<Currency>& currency) {
    // The sample has its own key, so saving or removing the real goals leaves it in place.
    dataProvider_->saveSampleGoal(dummyGoalModel(currency.get()));
}

GoalWidgetModel GoalsWidgetDataManager::dummyGoalModel(const Currency* currency) {
    // The fallback text is used only when rounding gives an empty string, so the sample has an
    // amount to show in either case.
    auto amount = [currency](double value, const char* fallback) {
        std::string text = RoundingMethods::bankingRoundingString(value, currency);
        return text.empty() ? std::string(fallback) : text;
    };
    // 1 January and 31 December of this year: only day and month are shown.
    auto calendar = fnd::Calendar::currentCalendar();
    const int64_t year = calendar->component(fnd::CalendarUnitYear, fnd::Date::now());
    // Builds a date in the current year, or takes the present moment if the calendar cannot form
    // one.
    auto day = [&](int64_t month, int64_t dayOfMonth) {
        fnd::DateComponents components;
        components.year = year;
        components.month = month;
        components.day = dayOfMonth;
        return calendar->dateFromComponents(components).value_or(fnd::Date::now());
    };
    const auto formatter = GoalWidgetChartBuilder::makeDayMonthFormatter();

    // The figures belong together and should be changed together: 250 of 300 gives the arc's 0.83
    // (250 / 300 = 0.833), the chart's last value is 250 and its goal value is 300. The picture
    // stays unset, as for a goal with the default icon.
    GoalWidgetModel model;
    model.identifier = "test_id";
    model.goalType = GoalTypeSavings;
    model.periodicityType = GoalPeriodicityTypeMonth;
    model.name = GoalTypeStringRepresenter(GoalTypeSavings).description();
    model.isCompleted = false;
    model.isAchieved = false;
    model.totalSumString = amount(300, "$300.00");
    model.currentSumString = amount(250, "$250.00");
    model.currentSumColorType = ColorType::positive;
    model.isStandardImage = true;
    model.goalImageTintColorType = ColorType::tint;
    model.profileId = "test_profile_id";
    model.arcViewModel = BudgetArcViewModel(false, false, 0.83f, false, true, true);
    model.reportModel =
        GoalWidgetReportModel{{40, 180, 100, 250},
                              formatter->stringFromDate(day(1, 1)),
                              formatter->stringFromDate(day(12, 31)),
                              {"0", "100", "200", "300"},
                              LineChartViewParameters(250, 40, 300, 0, 1, 4, 0, 100),
                              300.0};
    return model;
}

void GoalsWidgetDataManager::reloadWidgetTimelines() {
    wk::WidgetCenter::shared().reloadAllTimelines();
}

void GoalsWidgetDataManager::updateAnalytics() {
    // The local copy is also captured below, so the source lives until the widget centre answers,
    // even if the manager has been given another source or is gone.
    auto source = widgetsAnalyticDataSource_;
    if (!source) {
        return;
    }
    // The old state is cleared before the request; clearing afterwards could wipe out what the
    // callback has just recorded.
    source->clearWidgetsState();
    wk::WidgetCenter::shared().getCurrentConfigurations(
        [source](const fnd::Result<std::vector<wk::WidgetInfo>>& widgets) {
            source->updateWidgetsState(widgets);
        });
}

}  // namespace orv
