#pragma once
// The model's objects as the panel's views name them: a control that calls into the model
// takes it as a property of this type. Made at start-up, never by a view.

#include "features/SoundModel.hpp"
#include "model/AppListModel.hpp"
#include "model/VolumeController.hpp"

#include <QtQml/qqml.h>

namespace mufflin {

struct VolumeControllerForeign {
    Q_GADGET
    QML_FOREIGN(mufflin::VolumeController)
    QML_NAMED_ELEMENT(VolumeController)
    QML_UNCREATABLE("The volume model is made at start-up")
};

// The volume model with its features, for the views that use a feature.
struct SoundModelForeign {
    Q_GADGET
    QML_FOREIGN(mufflin::SoundModel)
    QML_NAMED_ELEMENT(SoundModel)
    QML_UNCREATABLE("The volume model is made at start-up")
};

struct AppItemForeign {
    Q_GADGET
    QML_FOREIGN(mufflin::AppItem)
    QML_NAMED_ELEMENT(AppItem)
    QML_UNCREATABLE("App objects come from the volume model")
};

struct AppListForeign {
    Q_GADGET
    QML_FOREIGN(mufflin::AppListModel)
    QML_NAMED_ELEMENT(AppListModel)
    QML_UNCREATABLE("App objects come from the volume model")
};

} // namespace mufflin
