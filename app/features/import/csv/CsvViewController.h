#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/ViewController.h"

namespace fnd {
class OperationQueue;
}

namespace ui {
class BarButtonItem;
}

namespace orv {

class CsvFileParser;

// The steps of a CSV import and the facts of the file that choose the step after Next.
enum class CsvStep { Column, Value, DateFormat, RequiredValues, Preview };

struct CsvChainFacts {
    int64_t numberOfColumns = 0;
    int64_t numberOfValueColumns = 0;
    bool needSelectDateType = false;
    bool needSelectRequiredValues = false;
};

struct CsvNextStep {
    CsvStep step = CsvStep::Preview;
    // The column of a column screen, the value column of a value screen; 0 otherwise.
    int64_t index = 0;
    bool operator==(const CsvNextStep&) const = default;
};

// A screen the chain hands the file on to (a step, or the preview at its end): it takes the
// file's parser and the flow's handlers.
class CsvChainScreen {
public:
    using ImportHandler = std::function<void(bool imported)>;
    using Handler = std::function<void()>;

    virtual ~CsvChainScreen() = default;
    virtual void setFileParser(std::shared_ptr<CsvFileParser> parser) = 0;
    virtual void setImportHandler(ImportHandler handler) = 0;
    virtual void setErrorHandler(Handler handler) = 0;
    virtual void setParseHandler(Handler handler) = 0;
};

// The base of the CSV import's steps: a chain of screens pushed on one navigation stack that
// share one parser. The screen is titled with the file's name and has a back button; Next runs
// the step's `prepareNext` (where it writes its choices into the parser), chooses the next step
// by `controllerIndex` (a column screen its column, a value screen its value column, the date
// format screen INT64_MAX, the required values -1), makes it from the controller registry,
// hands it (a CsvChainScreen) the parser and the handlers and pushes it. A second Next before
// the screen shows again does nothing. Back cancels the screen's queued loads, then pops.
// Accessibility ids: "csv.next", "csv.back".
class CsvViewController : public StatementImportScreen, public CsvChainScreen {
public:
    static constexpr const char* kColumnScreenID = "CsvSelectParameterSegue";
    static constexpr const char* kValueScreenID = "CsvSelectValueSegue";
    static constexpr const char* kRequiredValuesScreenID = "CsvSelectRequiedValueSegue";
    static constexpr const char* kPreviewScreenID = "CsvTransactionsSegue";
    static constexpr const char* kDateFormatScreenID = "CsvSelectDateFormatSegue";
    static constexpr int64_t kNoIndex = INT64_MAX;

    using StatementImportScreen::StatementImportScreen;
    ~CsvViewController() override;

    // The step after the screen at `index` (a value step: value, date format or required
    // values screens); none never happens but keeps the table honest.
    static CsvNextStep nextStep(int64_t index, bool isValue, const CsvChainFacts& facts);
    // The registry id of a step's screen.
    static const char* screenIdentifier(CsvStep step);
    // What the parser says about the chain.
    static CsvChainFacts chainFacts(CsvFileParser& parser);

    const std::shared_ptr<CsvFileParser>& fileParser() const { return fileParser_; }
    // Keeps the parser and titles the screen with its file's name.
    void setFileParser(std::shared_ptr<CsvFileParser> parser) override;
    const ImportHandler& importHandler() const { return importHandler_; }
    void setImportHandler(ImportHandler handler) override { importHandler_ = std::move(handler); }
    const Handler& errorHandler() const { return errorHandler_; }
    void setErrorHandler(Handler handler) override { errorHandler_ = std::move(handler); }
    const Handler& parseHandler() const { return parseHandler_; }
    void setParseHandler(Handler handler) override { parseHandler_ = std::move(handler); }
    const Handler& cancelHandler() const { return cancelHandler_; }
    virtual void setCancelHandler(Handler handler) { cancelHandler_ = std::move(handler); }
    bool nextClicked() const { return nextClicked_; }
    const std::shared_ptr<ui::BarButtonItem>& backButtonItem() const { return backButtonItem_; }
    const std::shared_ptr<fnd::OperationQueue>& loadDataQueue() const { return loadDataQueue_; }

    // The screen's place in the chain; -1 here.
    virtual int64_t controllerIndex() const { return -1; }
    // Whether the screen is a value step (value, date format, required values).
    virtual bool isValueStep() const { return false; }
    // The column (or value column) the screen shows; the step chain sets it.
    virtual void setColumnIndex(int64_t) {}
    // Writes the step's choices into the parser; nothing here.
    virtual void prepareNext() {}

    void nextButtonClick();
    virtual void backButtonClick();
    // Cancels every queued operation of the screen's load queue.
    void close();
    // The screen of the step after the screen at `index`, given the parser (and its column).
    std::shared_ptr<ui::ViewController> nextViewControllerAtIndex(int64_t index, bool isValue);
    void configureNextController(CsvChainScreen& next);

    // Waits until the screen's queued work has come back (tests).
    virtual void waitForLoads();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    std::shared_ptr<ui::BarButtonItem> makeNextButton();
    // A weak handle on this screen for handlers.
    template <typename Screen>
    std::function<std::shared_ptr<Screen>()> weakSelf() {
        std::weak_ptr<ui::ViewController> weak =
            std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
        return [weak] { return std::dynamic_pointer_cast<Screen>(weak.lock()); };
    }

private:
    std::shared_ptr<CsvFileParser> fileParser_;
    ImportHandler importHandler_;
    Handler errorHandler_;
    Handler parseHandler_;
    Handler cancelHandler_;
    std::shared_ptr<ui::BarButtonItem> backButtonItem_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    bool nextClicked_ = false;
};

}  // namespace orv
