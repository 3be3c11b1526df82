/*
 * Builds the menu bar as a tree of actions that each carry a command id, and later finds items by
 * that id instead of keeping pointers to them. A triggered item hands its id to App::MenuCommand.
 * The functions that check, enable, trigger or relabel an item go the other way, from id to action
 * through FindMenuItem, and pass over an id that has no item. BuildMainMenu has to run first,
 * because SetRecentMenu fills a submenu that it creates and names.
 */
#include "app/main_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

#include "app/app.h"
#include "app/main_window.h"
#include "app/play_menu.h"
#include "core/rom_set.h"
#include "session/play_settings.h"

namespace {

// Alt (or F10) never opens the menu bar from the keyboard, so those keys reach the game.
class NoAltMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        // Other hints come from the underlying style, so the bar looks as it would without this
        // class.
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Checkable items of which at most one is checked.
void RadioGroup(QMenu* menu, std::initializer_list<QAction*> actions) {
    // The menu is the group's parent and deletes it along with itself.
    auto* group = new QActionGroup(menu);
    // Under this policy choosing the checked item again unchecks it, so a group can end with none
    // checked; the Exclusive policy would leave it checked.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* action : actions) group->addAction(action);
}

}  // namespace

QAction* AddMenuItem(QMenu* menu, App* app, const QString& text, int id, bool checkable) {
    QAction* action = menu->addAction(text);
    // The id is the key FindMenuItem searches by. Separators and submenu titles carry no data and
    // read as 0, so 0 cannot serve as a command id.
    action->setData(id);
    action->setCheckable(checkable);
    // triggered comes from a choice or from trigger(), not from setChecked(), so CheckMenuItem can
    // mirror a state without running the command. A checkable item has already flipped its mark
    // when the command runs. The lambda keeps the raw app pointer, so the App must outlive the
    // items.
    QObject::connect(action, &QAction::triggered, [app, id] { app->MenuCommand(id); });
    return action;
}

QAction* FindMenuItem(MainWindow* window, int id) {
    // The search descends into submenus and the first match wins, so an id must belong to one item
    // only.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->data().toInt() == id) return action;
    return nullptr;
}

void BuildMainMenu(MainWindow* window, App* app) {
    QMenuBar* bar = window->menuBar();
    bar->clear();
    // A style set by an earlier call is recognised here and kept, so a rebuild does not create
    // another.
    if (!dynamic_cast<NoAltMenuStyle*>(bar->style())) {
        auto* style = new NoAltMenuStyle();
        // setStyle does not take ownership; with the bar as parent the style is deleted together
        // with it.
        style->setParent(bar);
        bar->setStyle(style);
    }
    QMenu* emulator = bar->addMenu("Emulator");
    AddMenuItem(emulator, app, "Load Rom...", ID_LOAD_ROM);
    QMenu* recent = emulator->addMenu("Recent Romsets");
    // SetRecentMenu finds the submenu by this object name. It stays empty until that call.
    recent->setObjectName("recent");
    AddMenuItem(emulator, app, "Unload Rom", ID_UNLOAD_ROM);
    emulator->addSeparator();
    AddMenuItem(emulator, app, "Options...", ID_OPTIONS);
    emulator->addSeparator();
    AddMenuItem(emulator, app, "Exit", ID_EXIT);

    QMenu* video = bar->addMenu("Video");
    QMenu* resolution = video->addMenu("Fullscreen Resolution");
    RadioGroup(resolution, {AddMenuItem(resolution, app, "Screen Size", ID_RESOLUTION_SCREEN, true),
                            AddMenuItem(resolution, app, "640x480", ID_RESOLUTION_640, true),
                            AddMenuItem(resolution, app, "800x600", ID_RESOLUTION_800, true),
                            AddMenuItem(resolution, app, "1024x768", ID_RESOLUTION_1024, true),
                            AddMenuItem(resolution, app, "1280x1024", ID_RESOLUTION_1280, true)});
    AddMenuItem(video, app, "Switch to Fullscreen", ID_SWITCH_FULLSCREEN);
    QMenu* scale = video->addMenu("Window Scale");
    // The scale ids are consecutive: 40021 is 1x, 40022 is 2x, 40023 is 3x and 40024 is 4x.
    RadioGroup(scale, {AddMenuItem(scale, app, "1x", ID_WINDOW_SCALE_1, true),
                       AddMenuItem(scale, app, "2x", ID_WINDOW_SCALE_1 + 1, true),
                       AddMenuItem(scale, app, "3x", ID_WINDOW_SCALE_1 + 2, true),
                       AddMenuItem(scale, app, "4x", ID_WINDOW_SCALE_4, true)});
    video->addSeparator();
    AddMenuItem(video, app, "Show FPS", ID_SHOW_FPS, true);
    AddMenuItem(video, app, "Show Menu Bar", ID_SHOW_MENU_BAR, true);

    QMenu* audio = bar->addMenu("Audio");
    AddMenuItem(audio, app, "Enable Sound", ID_ENABLE_SOUND, true);

    QMenu* game = bar->addMenu("Game");
    AddMenuItem(game, app, "Pause", ID_PAUSE, true);
    AddMenuItem(game, app, "Reset", ID_RESET);
    AddMenuItem(game, app, "Speed Throttle", ID_THROTTLE, true);
    game->addSeparator();
    AddMenuItem(game, app, "Configure Controls...", ID_CONFIGURE_CONTROLS);
    BuildPlayMenu(game, app);

    QMenu* tools = bar->addMenu("Tools");
    AddMenuItem(tools, app, "Debugger...", ID_TOOL_DEBUGGER);
    AddMenuItem(tools, app, "Memory...", ID_TOOL_MEMORY);
    AddMenuItem(tools, app, "Texture Memory...", ID_TOOL_TEXTURES);
    AddMenuItem(tools, app, "Drawing List...", ID_TOOL_DRAW_LIST);
    AddMenuItem(tools, app, "Sound Channels...", ID_TOOL_SOUND);
    AddMenuItem(tools, app, "Interrupts, Timers and DMA...", ID_TOOL_DEVICES);

    QMenu* help = bar->addMenu("Help");
    AddMenuItem(help, app, "Log", ID_SHOW_LOG);
    AddMenuItem(help, app, "Orvane Website", ID_WEBSITE);
    help->addSeparator();
    AddMenuItem(help, app, "About...", ID_ABOUT);
}

void SetRecentMenu(MainWindow* window, App* app, const std::vector<std::string>& shortNames) {
    auto* recent = window->menuBar()->findChild<QMenu*>("recent");
    if (!recent) return;
    // actions() returns a list of its own, so removing items from the menu does not disturb the
    // loop.
    for (QAction* action : recent->actions()) {
        recent->removeAction(action);
        // Later: the item may be the one whose command is running. Its id goes at once.
        action->setData(QVariant());
        action->deleteLater();
    }
    int id = ID_RECENT_FIRST;
    for (const std::string& name : shortNames) {
        // Ids 40040 to 40058 are open to romsets, 19 at most. The next one is ID_RECENT_CLEAR, and
        // an item sharing it would run that command instead.
        if (id >= ID_RECENT_CLEAR) break;
        const RomSet* set = FindRomSet(name.c_str());
        // A name without a known romset takes neither an item nor an id: with the second of three
        // names unknown, the third gets 40041.
        if (!set) continue;
        AddMenuItem(recent, app, QString("%1 (%2)").arg(set->description, set->shortName), id++);
    }
    if (id != ID_RECENT_FIRST) recent->addSeparator();
    // An id that never advanced means no romset was listed; then there is no separator and Clear
    // List is greyed out.
    AddMenuItem(recent, app, "Clear List", ID_RECENT_CLEAR)->setEnabled(id != ID_RECENT_FIRST);
}

void ShowHotkeysInMenu(MainWindow* window, const PlaySettings& play) {
    struct Item {
        int id;
        Hotkey hotkey;
    };
    static const Item items[] = {
        {ID_SWITCH_FULLSCREEN, Hotkey::Fullscreen},
        {ID_SHOW_FPS, Hotkey::ShowFps},
        {ID_SHOW_MENU_BAR, Hotkey::MenuBar},
        {ID_PAUSE, Hotkey::Pause},
        {ID_RESET, Hotkey::Reset},
        {ID_THROTTLE, Hotkey::Throttle},
        {ID_FAST_FORWARD, Hotkey::FastForward},
        {ID_SCREENSHOT, Hotkey::Screenshot},
    };
    for (const Item& item : items) {
        QAction* action = FindMenuItem(window, item.id);
        if (!action) continue;
        // Only the part before the tab is kept, so a repeated call replaces the old key instead of
        // adding another. "Pause\tX" becomes "Pause" and then gets the current key, or stays bare
        // when none is bound.
        const QString text = action->text().section('\t', 0, 0);
        const std::string key = play.Binding(item.hotkey).Name();
        action->setText(key.empty() ? text : text + "\t" + QString::fromStdString(key));
    }
}

void CheckMenuItem(MainWindow* window, int id, bool checked) {
    if (QAction* action = FindMenuItem(window, id)) action->setChecked(checked);
}

bool MenuItemChecked(MainWindow* window, int id) {
    QAction* action = FindMenuItem(window, id);
    // A missing item counts as unchecked.
    return action && action->isChecked();
}

void EnableMenuItem(MainWindow* window, int id, bool enabled) {
    if (QAction* action = FindMenuItem(window, id)) action->setEnabled(enabled);
}

bool MenuItemEnabled(MainWindow* window, int id) {
    QAction* action = FindMenuItem(window, id);
    // A missing item counts as disabled.
    return action && action->isEnabled();
}

void TriggerMenuItem(MainWindow* window, int id) {
    // trigger() also flips the mark of a checkable item, just as a click does.
    if (QAction* action = FindMenuItem(window, id)) action->trigger();
}
