#include "toolkit/Look.hpp"

#include "toolkit/Theme.hpp"

#include <QMetaProperty>
#include <QQmlEngine>
#include <QQuickItem>

namespace mufflin {

namespace {

// The item's `look` property when it holds a Look, else an invalid property.
QMetaProperty lookProperty(const QObject* object) {
    const QMetaObject* meta = object->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty("look"));
    const QMetaObject* type = property.isValid() ? property.metaType().metaObject() : nullptr;
    return type && type->inherits(&Look::staticMetaObject) ? property : QMetaProperty();
}

// The application's look of the object's engine.
Look* applicationLook(QObject* object) {
    QQmlEngine* engine = qmlEngine(object);
    if (!engine) return nullptr;
    static const int theme = qmlTypeId("Mufflin.Toolkit", 1, 0, "Theme");
    auto* instance = engine->singletonInstance<Theme*>(theme);
    return instance ? instance->look() : nullptr;
}

} // namespace

LookInheritance::LookInheritance(QObject* attachee) : QObject(attachee) {
    resolve();
}

Look* LookInheritance::inherited() const {
    return look_;
}

void LookInheritance::moved(QQuickItem* parent) {
    // An item taken out of the tree (as every item is when its window's view goes) keeps
    // the look it had.
    if (parent) resolve();
}

void LookInheritance::resolve() {
    for (const auto& watch : watches_)
        disconnect(watch);
    watches_.clear();

    QObject* attachee = parent();
    QQuickItem* item = nullptr;
    if (auto* self = qobject_cast<QQuickItem*>(attachee)) {
        watches_ << connect(self, &QQuickItem::parentChanged, this, &LookInheritance::moved);
        item = self->parentItem();
    } else {
        for (QObject* owner = attachee ? attachee->parent() : nullptr; owner && !item;
             owner = owner->parent())
            item = qobject_cast<QQuickItem*>(owner);
    }

    static const QMetaMethod again = staticMetaObject.method(staticMetaObject.indexOfSlot("resolve()"));
    Look* found = nullptr;
    for (; item; item = item->parentItem()) {
        if (const QMetaProperty property = lookProperty(item); property.isValid()) {
            // An ancestor whose look is not bound yet is passed over until it is.
            if (property.hasNotifySignal()) watches_ << connect(item, property.notifySignal(), this, again);
            found = property.read(item).value<Look*>();
            if (found) break;
        }
        watches_ << connect(item, &QQuickItem::parentChanged, this, &LookInheritance::moved);
    }
    if (!found) found = applicationLook(attachee);
    if (found == look_) return;
    look_ = found;
    emit inheritedChanged();
}

Look::Look(QObject* parent) : QObject(parent) {}

void Look::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    emit changed();
}

void Look::setAccent(Accent value) {
    if (accent_ == value) return;
    accent_ = value;
    emit changed();
}

void Look::setMarshmallow(bool marshmallow) {
    if (marshmallow_ == marshmallow) return;
    marshmallow_ = marshmallow;
    emit changed();
}

QColor Look::switchOn() const {
    // Graphite has no hue to tell on from off, and its tint is a mid grey in the dark look:
    // its switches take its colour, the look's text colour, as far from an off groove as
    // the look goes.
    return accent_ == Accent::graphite ? accentColor() : accentTint();
}

QColor Look::switchOnKnob() const {
    // A knob needs 3:1 against its groove to be seen.
    const QColor white(Qt::white);
    return contrastRatio(white, switchOn()) >= 3 ? white : inkOn(switchOn());
}

QColor Look::trackGroove() const {
    return marshmallow_ ? withOpacity(accentColor(), 0.18) : withOpacity(primary(), 0.1);
}

} // namespace mufflin
