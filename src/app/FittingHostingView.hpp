#pragma once
// FittingHostingView: holds the panel's root view and reports (fittingSizeChanged), after
// the change that caused it has been laid out, that the view's natural size changed, so the
// window can grow or shrink around it without re-entering the layout. Each change is
// reported once, on a later turn of the event loop; a report whose holder has gone is
// dropped. Owned by TrayController; main thread.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>

namespace mufflin {

class FittingHostingView : public QObject {
    Q_OBJECT
public:
    // Hosts `root` (which may be null) inside `holder`.
    FittingHostingView(QQuickItem* holder, QQuickItem* root, QObject* parent = nullptr);

    QQuickItem* rootView() const { return root_; }
    // The root view's natural size (its implicit size), read each time the panel is placed.
    QSizeF fittingSize() const;

signals:
    void fittingSizeChanged();

private:
    void sizeChanged();

    QPointer<QQuickItem> root_;
};

} // namespace mufflin
