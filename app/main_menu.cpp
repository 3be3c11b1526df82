#include "app/main_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

#include "app/app.h"
#include "app/main_window.h"
#include "app/play_menu.h"

namespace {

QAction* Item(QMenu* menu, App* app, const char* text, int id, bool checkable = false) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    action->setCheckable(checkable);
    QObject::connect(action, &QAction::triggered, [app, id] { app->MenuCommand(id); });
    return action;
}

// Alt (or F10) never opens the menu bar from the keyboard, so those keys reach the game.
class NoAltMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QAction* Find(MainWindow* window, int id) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->data().toInt() == id) return action;
    return nullptr;
}

}  // namespace

void BuildMainMenu(MainWindow* window, App* app) {
    QMenuBar* bar = window->menuBar();
    bar->clear();
    if (!dynamic_cast<NoAltMenuStyle*>(bar->style())) {
        auto* style = new NoAltMenuStyle();
        style->setParent(bar);
        bar->setStyle(style);
    }
    QMenu* emulator = bar->addMenu("Emulator");
    Item(emulator, app, "Load Rom...", ID_LOAD_ROM);
    Item(emulator, app, "Unload Rom", ID_UNLOAD_ROM);
    emulator->addSeparator();
    Item(emulator, app, "Options...", ID_OPTIONS);
    emulator->addSeparator();
    Item(emulator, app, "Exit", ID_EXIT);

    QMenu* video = bar->addMenu("Video");
    QMenu* resolution = video->addMenu("Fullscreen Resolution");
    Item(resolution, app, "640x480", ID_RESOLUTION_640, true);
    Item(resolution, app, "800x600", ID_RESOLUTION_800, true);
    Item(resolution, app, "1024x768", ID_RESOLUTION_1024, true);
    Item(resolution, app, "1280x1024", ID_RESOLUTION_1280, true);
    Item(video, app, "Switch to Fullscreen", ID_SWITCH_FULLSCREEN);

    QMenu* audio = bar->addMenu("Audio");
    Item(audio, app, "Enable Sound", ID_ENABLE_SOUND, true);

    QMenu* game = bar->addMenu("Game");
    Item(game, app, "Configure Controls...", ID_CONFIGURE_CONTROLS);
    BuildPlayMenu(window, game, app);

    QMenu* help = bar->addMenu("Help");
    Item(help, app, "Orvane Website", ID_WEBSITE);
    help->addSeparator();
    Item(help, app, "About...", ID_ABOUT);
}

void CheckMenuItem(MainWindow* window, int id, bool checked) {
    if (QAction* action = Find(window, id)) action->setChecked(checked);
}

bool MenuItemChecked(MainWindow* window, int id) {
    QAction* action = Find(window, id);
    return action && action->isChecked();
}

void ClearMenuChecks(MainWindow* window) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isCheckable()) action->setChecked(false);
}

void TriggerMenuItem(MainWindow* window, int id) {
    if (QAction* action = Find(window, id)) action->trigger();
}
