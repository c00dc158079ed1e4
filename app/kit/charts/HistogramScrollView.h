#pragma once

#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace orv {

// Announces "bounds" to key-value observers whenever its bounds change: by scrolling (the
// content offset is the bounds' origin) or by a new size. The histogram's chart watches it to
// adapt its item width.
class HistogramScrollView : public ui::ScrollView, public fnd::KeyValueObservable {
public:
    using ui::ScrollView::ScrollView;
    void setFrame(const fnd::Rect& frame) override;
    void setBounds(const fnd::Rect& bounds) override;

private:
    void announceBoundsChange(const fnd::Rect& old);
};

// A plain view that announces "bounds" likewise (the histogram's own view, whose width the
// histogram watches on an iPad).
class BoundsObservableView : public ui::View, public fnd::KeyValueObservable {
public:
    using ui::View::View;
    void setFrame(const fnd::Rect& frame) override;
    void setBounds(const fnd::Rect& bounds) override;

private:
    void announceBoundsChange(const fnd::Rect& old);
};

}  // namespace orv
