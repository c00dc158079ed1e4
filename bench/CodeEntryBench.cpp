// 100,000 keystrokes through a grouped-code field: the recovery key typed in lower case (upper-
// cased, filtered and regrouped by the key's formatter, which rewrites the field and sends its
// editing-changed event; the step stores the code without separators and enables Next by the
// formatter's verdict), then deleted again, over and over; against the same edits applied to a
// plain string, regrouped with bare string operations and checked for length, in the same run,
// as "ratio" (ours over the plain one; the goal is 2 or less).

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/signin/OVAEditableTextField.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace orv::bench {
namespace {

constexpr int kKeystrokes = 100000;
constexpr const char* kTypedKey = "q1w2e3r4t5y6";

// One keystroke: a character typed at the end, or (nullptr) the last character deleted.
std::vector<char> keystrokes() {
    std::vector<char> keys;
    const std::string key = kTypedKey;
    while (keys.size() < static_cast<size_t>(kKeystrokes)) {
        for (const char ch : key) keys.push_back(ch);
        // Deleting a separator's last character first, as the field's text holds them.
        for (size_t i = 0; i < key.size(); ++i) keys.push_back('\0');
    }
    keys.resize(kKeystrokes);
    return keys;
}

void BM_CodeFieldKeystrokesVersusPlainRegrouping(benchmark::State& state) {
    const auto keys = keystrokes();
    const auto formatter = OVCodeFormatter::mfaRecoveryCodeFormatter();
    auto field = ui::create<ui::TextField>(fnd::Rect(0, 0, 320, 44));
    auto next = ui::create<ui::Button>(fnd::Rect(0, 0, 160, 44));
    std::string code;
    field->addAction(ui::ControlEvent::EditingChanged, [&](ui::Control&) {
        code = formatter->codeFromString(field->text());
        next->setEnabled(formatter->isCodeValid(code));
    });
    measureRatio(
        state,
        [&] {
            field->setText("");
            OVAEditableTextField editable(*field);
            size_t enabled = 0;
            for (const char key : keys) {
                const uint64_t length = fnd::UnicodeString::length(field->text());
                if (key) {
                    formatter->textField(editable, fnd::Range{length, 0}, std::string(1, key));
                } else if (length > 0) {
                    // Deleting removes the last code character with any separator before it.
                    const std::string kept = formatter->codeFromString(field->text());
                    formatter->textField(editable, fnd::Range{0, length}, kept.substr(0, kept.size() - 1));
                }
                enabled += next->isEnabled() ? 1 : 0;
            }
            return enabled;
        },
        [&] {
            std::string plain;
            size_t enabled = 0;
            for (const char key : keys) {
                if (key) {
                    if (plain.size() < 12) plain.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(key))));
                } else if (!plain.empty()) {
                    plain.pop_back();
                }
                std::string grouped;
                for (size_t i = 0; i < plain.size(); ++i) {
                    if (i > 0 && i % 3 == 0) grouped += " - ";
                    grouped.push_back(plain[i]);
                }
                benchmark::DoNotOptimize(grouped);
                enabled += plain.size() == 12 ? 1 : 0;
            }
            return static_cast<double>(enabled);
        });
}
BENCHMARK(BM_CodeFieldKeystrokesVersusPlainRegrouping)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(code_entry_bench) { return orv::bench::runBenchmarks(argc, argv); }
