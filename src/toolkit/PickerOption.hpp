#pragma once
// PickerOption: one segment of a SegmentedPicker: the raw value it reports when chosen and
// the label it shows. A plain value; its properties are what the picker reads.

#include <QMetaType>
#include <QString>

namespace mufflin {

struct PickerOption {
    Q_GADGET
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)

public:
    QString value;
    QString label;

    bool operator==(const PickerOption&) const = default;
};

} // namespace mufflin
