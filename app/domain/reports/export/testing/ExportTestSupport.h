#pragma once

// The export tests: the report engine's fixture profile, and the independent readers (Python's
// csv and html.parser, Perl's Finance::QIF) that the written files are handed to.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/domain/reports/export/ReportWriters.h"

namespace orv::testing {

// The fixture's shared profile as the open profile whose settings the filter sources use.
class OpenFixtureEnvironment : public FixtureSettingsEnvironment {
public:
    std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
    std::shared_ptr<BaseSettingsHandler> handler;
};

class ExportTest : public ReportEngineTest {
protected:
    void SetUp() override {
        ReportEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        openEnvironment->handler = settings();
        SettingsEnvironment::setShared(openEnvironment);
        writers = std::make_unique<ReportWriters>(engine);
    }
    void TearDown() override {
        writers.reset();
        ReportEngineTest::TearDown();
    }

    template <typename T>
    std::shared_ptr<T> record(const char* className, const std::string& key) {
        auto logic = provider->getLogicForType(className);
        return logic ? std::dynamic_pointer_cast<T>(logic->getObject(key)) : nullptr;
    }
    std::shared_ptr<Balance> account(const std::string& key) {
        auto found = record<Balance>("Balance", key);
        EXPECT_TRUE(found) << key;
        return found;
    }
    std::shared_ptr<Categories> category(const std::string& key) {
        auto found = record<Categories>("Categories", key);
        EXPECT_TRUE(found) << key;
        return found;
    }
    // A transaction of the fixture's account kept in memory only (the writers need no stored
    // row); an empty key leaves it without an account.
    std::shared_ptr<Transaction> made(int32_t kind, const std::string& accountKey, double sum,
                                      fnd::Date date = fnd::testing::utc(2024, 1, 10, 9)) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setDate(date);
        t->setSum(sum);
        if (!accountKey.empty()) {
            t->setCashFlow(account(accountKey));
        }
        t->setSplitArray({});
        return t;
    }

    // Writes the text to a file of the test's sandbox and answers its path.
    std::filesystem::path written(const std::string& text, const std::string& name) {
        const auto path = root() / name;
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    // What a reader program printed (JSON), parsed; null when it printed nothing readable.
    static nlohmann::json readerOutput(const std::string& command) {
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        size_t count = 0;
        while (pipe && (count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, count);
        }
        const int status = pipe ? pclose(pipe) : -1;
        EXPECT_EQ(status, 0) << command;
        return nlohmann::json::parse(output, nullptr, false);
    }
    static std::string reader(const std::string& script) {
        return std::string("'") + ORVANE_EXPORT_READERS + "/" + script + "'";
    }
    // The rows Python's csv module reads from the text with the separator.
    nlohmann::json csvRead(const std::string& text, const std::string& separator) {
        const auto path = written(text, "export.csv");
        return readerOutput("python3 " + reader("read_csv.py") + " '" + path.string() + "' '" +
                            separator + "'");
    }
    // The records Finance::QIF reads from the text.
    nlohmann::json qifRead(const std::string& text) {
        const auto path = written(text, "export.qif");
        return readerOutput("perl " + reader("read_qif.pl") + " '" + path.string() + "'");
    }
    // [tag, text] of each cell, heading and paragraph html.parser finds in the page.
    nlohmann::json htmlRead(const std::string& text) {
        const auto path = written(text, "report.html");
        return readerOutput("python3 " + reader("read_html.py") + " '" + path.string() + "'");
    }

    std::unique_ptr<ReportWriters> writers;
    std::shared_ptr<OpenFixtureEnvironment> openEnvironment =
        std::make_shared<OpenFixtureEnvironment>();
};

}  // namespace orv::testing
