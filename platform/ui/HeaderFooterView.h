#pragma once

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

// A section's header or footer in a table view, reusable like a cell. Its
// content view holds what a subclass adds; its text label shows the
// section title the data source gives (the table makes a plain one for a
// title when the delegate gives no view).
class HeaderFooterView : public View {
public:
    explicit HeaderFooterView(std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }

    void layoutSubviews() override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    friend class TableView;

    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
};

using HeaderFooterViewPtr = std::shared_ptr<HeaderFooterView>;

}  // namespace ui
