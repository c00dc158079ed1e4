/*
 * Lets key-value observers of "bounds" hear of real changes in two kinds of view. Each setter
 * notes the old bounds, lets the base class apply the new value and then compares the result, so
 * setting an equal value stays silent.
 */
#include "app/kit/charts/HistogramScrollView.h"

namespace orv {
namespace {

// The notification carries empty old and new values, so an observer has to read the bounds from
// the view itself.
void announce(fnd::KeyValueObservable& observable, const fnd::Rect& old, const fnd::Rect& now) {
    if (now != old && observable.hasObservers("bounds")) {
        observable.didChangeValueForKey("bounds", fnd::PropertyValue(), fnd::PropertyValue());
    }
}

}  // namespace

void HistogramScrollView::setFrame(const fnd::Rect& frame) {
    const fnd::Rect old = bounds();
    ui::ScrollView::setFrame(frame);
    announceBoundsChange(old);
}

void HistogramScrollView::setBounds(const fnd::Rect& bounds) {
    const fnd::Rect old = this->bounds();
    ui::ScrollView::setBounds(bounds);
    announceBoundsChange(old);
}

void HistogramScrollView::announceBoundsChange(const fnd::Rect& old) {
    announce(*this, old, bounds());
}

void BoundsObservableView::setFrame(const fnd::Rect& frame) {
    const fnd::Rect old = bounds();
    ui::View::setFrame(frame);
    announceBoundsChange(old);
}

void BoundsObservableView::setBounds(const fnd::Rect& bounds) {
    const fnd::Rect old = this->bounds();
    ui::View::setBounds(bounds);
    announceBoundsChange(old);
}

void BoundsObservableView::announceBoundsChange(const fnd::Rect& old) {
    announce(*this, old, bounds());
}

}  // namespace orv
