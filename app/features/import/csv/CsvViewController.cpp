/*
 * Moves the user through a CSV import one screen at a time. On Next the current screen saves its
 * choices, the parser's counts and needs are read, and a static function turns these and the
 * screen's position into the next step. That step's screen is made by identifier, given the shared
 * parser and the handlers, and pushed. No route is stored, so it is worked out again at each step.
 * The load queue exists only from viewDidLoad on, so the code that cancels or waits on it checks
 * for null first.
 */
#include "app/features/import/csv/CsvViewController.h"

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {


CsvViewController::~CsvViewController() {
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

// With 3 columns, 2 value columns and a date type to select, the route is Column 0, 1, 2, then
// Value 0, 1, then DateFormat, then RequiredValues if needed, then Preview. With no value columns,
// Column 2 leads straight to DateFormat. A non-value screen at -1 gets Column 0, the start of the
// route.
CsvNextStep CsvViewController::nextStep(int64_t index, bool isValue, const CsvChainFacts& facts) {
    auto lastSteps = [&facts] {
        return CsvNextStep{facts.needSelectRequiredValues ? CsvStep::RequiredValues
                                                          : CsvStep::Preview,
                           0};
    };
    auto afterValues = [&] {
        return facts.needSelectDateType ? CsvNextStep{CsvStep::DateFormat, 0} : lastSteps();
    };
    if (!isValue) {
        const int64_t next = index + 1;
        if (next < facts.numberOfColumns) {
            return {CsvStep::Column, next};
        }
        if (facts.numberOfValueColumns > 0) {
            return {CsvStep::Value, 0};
        }
        return afterValues();
    }
    if (index == -1) {
        // Tested before the increment: -1 + 1 is 0, which would send the required values screen
        // back to the first value column.
        return {CsvStep::Preview, 0};
    }
    // The date format screen has no place among the columns: only the last steps follow it.
    if (index == kNoIndex) {
        // Returning here also keeps kNoIndex, which is INT64_MAX, out of the addition below, where
        // it would overflow.
        return lastSteps();
    }
    const int64_t next = index + 1;
    if (next < facts.numberOfValueColumns) {
        return {CsvStep::Value, next};
    }
    return afterValues();
}

const char* CsvViewController::screenIdentifier(CsvStep step) {
    switch (step) {
        case CsvStep::Column:
            return kColumnScreenID;
        case CsvStep::Value:
            return kValueScreenID;
        case CsvStep::DateFormat:
            return kDateFormatScreenID;
        case CsvStep::RequiredValues:
            return kRequiredValuesScreenID;
        case CsvStep::Preview:
            return kPreviewScreenID;
    }
    // Reached only by a value outside the enumerators.
    return kPreviewScreenID;
}

CsvChainFacts CsvViewController::chainFacts(CsvFileParser& parser) {
    CsvChainFacts facts;
    facts.numberOfColumns = parser.numberOfColumns();
    facts.numberOfValueColumns = parser.numberOfValueColumns();
    facts.needSelectDateType = parser.needSelectDateType();
    facts.needSelectRequiredValues = parser.needSelectRequiredValues();
    return facts;
}

void CsvViewController::setFileParser(std::shared_ptr<CsvFileParser> parser) {
    fileParser_ = std::move(parser);
    // A null parser is kept but leaves the title as it was.
    if (fileParser_) {
        navigationItem()->setTitle(fileParser_->filePath().filename().string());
    }
}

void CsvViewController::viewDidLoad() {
    StatementImportScreen::viewDidLoad();
    loadDataQueue_ = fnd::OperationQueue::make("CsvViewController.loadData");
    loadDataQueue_->setMaxConcurrentOperationCount(1);
    if (fileParser_) {
        navigationItem()->setTitle(fileParser_->filePath().filename().string());
    }
    // The screen holds the button and the button its action, so the action takes a weak handle to
    // avoid an ownership cycle.
    auto self = weakSelf<CsvViewController>();
    backButtonItem_ = UIViewControllerOrvane::customBackNavigationItem(*this, [self] {
        if (auto screen = self()) {
            screen->backButtonClick();
        }
    });
    if (backButtonItem_) {
        backButtonItem_->setAccessibilityIdentifier("csv.back");
    }
    navigationItem()->setLeftBarButtonItem(backButtonItem_);
    UIViewControllerOrvane::extras(*this).needFixNavigationBarWhenTransitionAnimation = true;
}

void CsvViewController::viewWillAppear(bool animated) {
    StatementImportScreen::viewWillAppear(animated);
    // Runs again when the user comes back to this screen, so Next works once more.
    nextClicked_ = false;
}

std::shared_ptr<ui::BarButtonItem> CsvViewController::makeNextButton() {
    auto next = ui::BarButtonItem::itemWithTitle(InterfaceLanguage::localizedString("NextButtonTitle"),
                                                 ui::BarButtonItemStyle::Plain);
    next->setAccessibilityIdentifier("csv.next");
    auto self = weakSelf<CsvViewController>();
    next->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->nextButtonClick();
        }
    });
    return next;
}

void CsvViewController::nextButtonClick() {
    if (nextClicked_) {
        return;
    }
    nextClicked_ = true;
    // Must come before the next screen is chosen, because that choice reads the parser these
    // selections are written to.
    prepareNext();
    auto next = nextViewControllerAtIndex(controllerIndex(), isValueStep());
    auto chained = std::dynamic_pointer_cast<CsvChainScreen>(next);
    if (!chained) {
        return;
    }
    // The handlers are set before the push, so the next screen has them by the time it is shown.
    configureNextController(*chained);
    if (auto navigation = navigationController()) {
        navigation->pushViewController(next, true);
    }
}

void CsvViewController::backButtonClick() {
    close();
    if (auto navigation = navigationController()) {
        UINavigationControllerOrvane::popViewControllerAnimated(*navigation, true, nullptr);
    }
}

void CsvViewController::close() {
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

std::shared_ptr<ui::ViewController> CsvViewController::nextViewControllerAtIndex(int64_t index,
                                                                                 bool isValue) {
    if (!fileParser_) {
        return nullptr;
    }
    const CsvNextStep step = nextStep(index, isValue, chainFacts(*fileParser_));
    auto made = ControllerRegistry::instantiate(screenIdentifier(step.step));
    auto next = std::dynamic_pointer_cast<CsvChainScreen>(made);
    if (!next) {
        return nullptr;
    }
    // Set before the column index, so an override of setColumnIndex finds the parser in place.
    next->setFileParser(fileParser_);
    // The steps over a column are told which.
    if (auto columnStep = std::dynamic_pointer_cast<CsvViewController>(made)) {
        switch (step.step) {
            case CsvStep::Column:
            case CsvStep::Value:
                columnStep->setColumnIndex(step.index);
                break;
            case CsvStep::DateFormat:
                // nextStep gives index 0 for this step, so the column is asked of the parser
                // instead.
                columnStep->setColumnIndex(fileParser_->columnForType(3));
                break;
            case CsvStep::RequiredValues:
            case CsvStep::Preview:
                break;
        }
    }
    return made;
}

// The setters take copies, so this screen keeps its handlers for another Next after Back. The
// cancel handler stays behind, as CsvChainScreen has no setter for it.
void CsvViewController::configureNextController(CsvChainScreen& next) {
    next.setImportHandler(importHandler_);
    next.setParseHandler(parseHandler_);
    next.setErrorHandler(errorHandler_);
}

void CsvViewController::waitForLoads() {
    if (loadDataQueue_) {
        loadDataQueue_->waitUntilAllOperationsAreFinished();
    }
}

}  // namespace orv
