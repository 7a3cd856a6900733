#include "toolkit/HelpTip.hpp"

#include "toolkit/Theme.hpp"
#include "toolkit/WidgetLook.hpp"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>

namespace mufflin {

HelpTip::HelpTip(QObject* parent) : QObject(parent) {}

HelpTip::~HelpTip() {
    setShowing(false);
}

void HelpTip::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
    if (text_.isEmpty())
        setShowing(false);
    else if (showing_)
        setShowing(true); // the new text, where the old one was
}

void HelpTip::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    emit hoveredChanged();
    waiting_.cancel();
    if (hovered_)
        waiting_ = showLater();
    else
        setShowing(false);
}

Task HelpTip::showLater() {
    QPointer<HelpTip> self(this);
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    self->waiting_.detach();
    if (self->hovered_ && !self->text_.isEmpty()) self->setShowing(true);
}

void HelpTip::setShowing(bool showing) {
    // Tips are widgets: only where the application has them.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (showing) {
            QToolTip::setPalette(widgetlook::palette(Theme::colorSchemeInForce()));
            QToolTip::setFont(TextStyles::font(11));
            // Tool tips guess at markup; a tip may carry an app's name, so it goes as plain text.
            QToolTip::showText(QCursor::pos(), Qt::convertFromPlainText(text_, Qt::WhiteSpaceNoWrap));
        } else if (showing_) {
            QToolTip::hideText();
        }
    }
    if (showing_ == showing) return;
    showing_ = showing;
    emit showingChanged();
}

} // namespace mufflin
