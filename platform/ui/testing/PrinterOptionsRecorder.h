#pragma once

#include <string>
#include <vector>

#include "platform/ui/PrintInteractionController.h"

namespace ui::testing {

// A print dialog's delegate that notes the printer's options coming and going, in order:
// "will present", "did present", "will dismiss", "did dismiss".
class PrinterOptionsRecorder : public PrintInteractionControllerDelegate {
public:
    void printInteractionControllerWillPresentPrinterOptions(PrintInteractionController&) override {
        heard.push_back("will present");
    }
    void printInteractionControllerDidPresentPrinterOptions(PrintInteractionController&) override {
        heard.push_back("did present");
    }
    void printInteractionControllerWillDismissPrinterOptions(PrintInteractionController&) override {
        heard.push_back("will dismiss");
    }
    void printInteractionControllerDidDismissPrinterOptions(PrintInteractionController&) override {
        heard.push_back("did dismiss");
    }

    std::vector<std::string> heard;
};

}  // namespace ui::testing
