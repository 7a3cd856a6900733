#pragma once
// SettingsViewFixture: the settings window drawn offscreen over the demo scene's volume
// model, for the tests of its pages. showPage() stores the page and the theme where the
// window finds them, makes the model on first use and opens a new window on it; item()
// finds what the page shows. Main thread.

#include "model/Preferences.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "toolkit/AppLook.hpp"

#include "support/ControllerFixture.hpp"
#include "support/ViewHarness.hpp"

#include <memory>

namespace mufflin::test {

struct SettingsViewFixture : ControllerFixture {
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    std::unique_ptr<SettingsPresenter> presenter;
    std::unique_ptr<ViewHarness> harness;

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(loadDemoScene()); }

    void setTheme(const QString& theme) {
        platform.defaults.set("theme", theme);
        appLook.setAppearance(AppLook::appearanceFor(Preferences(platform.defaults).theme()));
    }
    // The window on `page` in `theme`, as large as `size`; `parts` are more of the window's
    // properties (the login item, the help desk, ...) for the pages that show them.
    QQuickItem* showPage(const QString& page, const QString& theme, QSize size = QSize(900, 680),
                         QVariantMap parts = {}) {
        setTheme(theme);
        platform.defaults.set("settingsPage", page);
        if (!controller) make();
        platform.runPending();
        harness.reset();
        presenter = std::make_unique<SettingsPresenter>(platform.defaults, sound());
        harness = std::make_unique<ViewHarness>(platform.defaults, platform.services());
        SettingsToolkit::prepareEngine(harness->engine(), platform.defaults, platform.services());
        parts.insert({{"presenter", QVariant::fromValue(presenter.get())},
                      {"width", size.width()},
                      {"height", size.height()}});
        return harness->load(ViewHarness::withImports("import Mufflin.Settings\nSettingsView {}"), parts,
                             size);
    }
    QQuickItem* item(const QString& name) {
        QQuickItem* found = harness->item(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void refresh() {
        platform.runPending();
        harness->settle();
    }
};

} // namespace mufflin::test
