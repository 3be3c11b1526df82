/*
 * Builds the play section of the Game menu, keeps its items in step with the session and carries
 * out its commands. The ids given to the items in BuildPlayMenu are the ones RefreshPlayMenu looks
 * up and RunPlayMenuCommand dispatches on; the two slot submenus are found by object name instead.
 * Those submenus have no items until they are opened, when FillSlots lists the slots afresh.
 * Commands that need a running romset test for it again when run, so they do not depend on the
 * items having been greyed in time.
 */
#include "app/play_menu.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <cstdio>

#include "app/app.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "core/rom_set.h"
#include "platform/key_codes.h"
#include "session/hotkeys.h"
#include "session/session.h"
#include "session/state_slots.h"

namespace {

// The slot pictures are 4:3 thumbnails, much larger than a menu's usual icons.
constexpr int THUMBNAIL_WIDTH = 64;
constexpr int THUMBNAIL_HEIGHT = 48;

// QMenu sizes item icons by PM_SmallIconSize, a single number used for both directions, so 64
// leaves room for a 64 x 48 picture. Other metrics pass through to the base style.
class ThumbnailMenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return THUMBNAIL_WIDTH;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// FillSlots and AskRecordMovie follow pointers obtained from the session only behind this test;
// keep it ahead of any new use of that kind.
bool Running(const Session& session) { return session.GameActive() && session.LoadedMachine(); }

// The ten slots of the running romset, as they are on disk now.
void FillSlots(QMenu* menu, App* app, int firstId, bool loading) {
    // The menu is refilled at each opening; without this the slots would be appended again each
    // time.
    menu->clear();
    const Session& session = *app->session;
    const bool running = Running(session);
    const std::vector<StateSlotInfo> listed =
        running ? ListStateSlots(session.States()->romSetShortName) : std::vector<StateSlotInfo>();
    for (const StateSlotInfo& slot : listed) {
        QString when = "empty";
        if (slot.saved)
            when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(slot.savedAt))
                       .toString("yyyy-MM-dd hh:mm:ss");
        // QMenu shows the text after the tab in its shortcut column, which lines the dates up. The
        // id carries the slot number: slot 3 of the save menu is 40060 + 3 = 40063, and
        // RunPlayMenuCommand subtracts the base again.
        QAction* action =
            AddMenuItem(menu, app, QString("Slot %1\t%2").arg(slot.slot).arg(when), firstId + slot.slot);
        // Nothing to load from an empty slot; the hotkeys' slot marked.
        action->setEnabled(slot.saved || !loading);
        action->setCheckable(true);
        action->setChecked(slot.slot == session.StateSlot());
        const QImage picture(QString::fromStdString(slot.picturePath));
        // A missing or unreadable file gives a null QImage, and the slot is then listed without a
        // picture. The aspect ratio is kept, so 320 x 240 becomes 64 x 48, while a wider picture
        // comes out lower than 48.
        if (slot.saved && !picture.isNull())
            action->setIcon(QIcon(QPixmap::fromImage(picture.scaled(
                THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    }
}

// The object name is what RefreshPlayMenu searches for, so the two must be changed together.
QMenu* SlotMenu(QMenu* game, App* app, const char* title, const char* name, int firstId, bool loading) {
    QMenu* menu = game->addMenu(title);
    menu->setObjectName(name);
    auto* style = new ThumbnailMenuStyle();
    // setStyle does not take ownership; as a child of the menu the style is deleted along with it.
    style->setParent(menu);
    menu->setStyle(style);
    // The lambda holds bare pointers: the menu is the sender itself, but app must outlive it.
    QObject::connect(menu, &QMenu::aboutToShow,
                     [menu, app, firstId, loading] { FillSlots(menu, app, firstId, loading); });
    return menu;
}

constexpr const char* MOVIES_FOLDER = "MOVIES";
constexpr const char* MOVIE_FILTER = "Movies (*.vkm)";

// Record Movie...: where, then from when; nothing when either is cancelled.
void AskRecordMovie(App& app) {
    Session& session = *app.session;
    // Made before the dialog opens, so that the suggested folder exists; mkpath also succeeds when
    // it is already there.
    QDir().mkpath(MOVIES_FOLDER);
    // Needs a current romset for the file name; RunPlayMenuCommand calls this only while one is
    // running. The arg call with three values fills the places in one pass, so a percent sign in
    // the short name is not substituted again.
    const QString suggested = QString("%1/%2-%3.vkm")
                                  .arg(MOVIES_FOLDER, session.CurrentRomSet()->shortName,
                                       QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"));
    QString path = QFileDialog::getSaveFileName(app.window.get(), "Record Movie", suggested, MOVIE_FILTER);
    if (path.isEmpty()) return;
    if (!path.endsWith(".vkm", Qt::CaseInsensitive)) path += ".vkm";
    QMessageBox ask(QMessageBox::Question, "Record Movie",
                    "Record from power-on (the romset starts anew, with its NVRAM as it is) or from now?",
                    QMessageBox::Cancel, app.window.get());
    QAbstractButton* powerOn = ask.addButton("From Power-On", QMessageBox::AcceptRole);
    QAbstractButton* now = ask.addButton("From Now", QMessageBox::AcceptRole);
    ask.exec();
    // Both recording buttons have the same role, so they are told apart by pointer. Cancel, or
    // closing the box with Escape, matches neither and records nothing.
    if (ask.clickedButton() != powerOn && ask.clickedButton() != now) return;
    session.RecordMovie(path.toStdString(), ask.clickedButton() == powerOn);
}

void AskPlayMovie(App& app) {
    const QString path =
        QFileDialog::getOpenFileName(app.window.get(), "Play Movie", MOVIES_FOLDER, MOVIE_FILTER);
    if (!path.isEmpty()) app.session->PlayMovie(path.toStdString());
}

}  // namespace

void BuildPlayMenu(QMenu* game, App* app) {
    game->addSeparator();
    AddMenuItem(game, app, "Fast Forward", ID_FAST_FORWARD, true);
    game->addSeparator();
    SlotMenu(game, app, "Save State", "saveState", ID_SAVE_SLOT_0, false);
    SlotMenu(game, app, "Load State", "loadState", ID_LOAD_SLOT_0, true);
    AddMenuItem(game, app, "Undo Load State", ID_UNDO_LOAD_STATE);
    AddMenuItem(game, app, "Undo Save State", ID_UNDO_SAVE_STATE);
    game->addSeparator();
    AddMenuItem(game, app, "Screenshot", ID_SCREENSHOT);
    game->addSeparator();
    AddMenuItem(game, app, "Record Movie...", ID_RECORD_MOVIE);
    AddMenuItem(game, app, "Stop Movie", ID_STOP_MOVIE);
    AddMenuItem(game, app, "Play Movie...", ID_PLAY_MOVIE);
}

// Play Movie is left alone here because it does not need a running romset, and RunPlayMenuCommand
// does not ask for one either. The tests put running first, so the session's undo, movie and fast
// forward state is not queried without a romset.
void RefreshPlayMenu(MainWindow* window, App* app) {
    const Session& session = *app->session;
    const bool running = Running(session);
    auto set = [window](int id, bool enabled) {
        // An id without an item in the window is passed over.
        if (QAction* action = FindMenuItem(window, id)) action->setEnabled(enabled);
    };
    set(ID_FAST_FORWARD, running);
    // The mark is taken from the session rather than from the last click, so it also follows a
    // toggle made elsewhere.
    if (QAction* action = FindMenuItem(window, ID_FAST_FORWARD))
        action->setChecked(running && session.FastForwardToggled());
    set(ID_SCREENSHOT, running);
    set(ID_UNDO_LOAD_STATE, running && session.CanUndoLoadState());
    set(ID_UNDO_SAVE_STATE, running && session.CanUndoSaveState());
    set(ID_RECORD_MOVIE, running);
    set(ID_STOP_MOVIE, running && session.MovieMode() != MovieRun::Mode::Off);
    for (const char* name : {"saveState", "loadState"})
        if (auto* menu = window->menuBar()->findChild<QMenu*>(name)) menu->setEnabled(running);
}

// The result says whether the id belongs to this menu, not whether anything was done: a command
// that cannot run now still returns true.
bool RunPlayMenuCommand(App& app, int id) {
    Session& session = *app.session;
    const bool running = Running(session);
    char text[64];
    // The ranges touch: saves take 40060 to 40069, loads 40070 to 40079, and Undo Load State is
    // 40080. More than ten slots would need the ids in the header moved.
    if (id >= ID_SAVE_SLOT_0 && id < ID_SAVE_SLOT_0 + 10) {
        // Chosen in the menu: the slot becomes the hotkeys' too, and needs no confirmation.
        if (!running) return true;
        // Set first, because the save and the message both read the slot back through StateSlot.
        session.SetStateSlot(id - ID_SAVE_SLOT_0);
        const bool saved = session.SaveState(session.StateSlot());
        std::snprintf(text, sizeof text, saved ? "State %d Saved" : "State %d Not Saved",
                      session.StateSlot());
        session.ShowMessage(text, 120);
        return true;
    }
    if (id >= ID_LOAD_SLOT_0 && id < ID_LOAD_SLOT_0 + 10) {
        if (!running) return true;
        session.SetStateSlot(id - ID_LOAD_SLOT_0);
        // The message serves as the format string, so it may hold no conversion but the one for
        // the slot number. Text beyond 63 characters is cut off.
        std::snprintf(text, sizeof text, StateLoadMessage(session.LoadState(session.StateSlot())),
                      session.StateSlot());
        session.ShowMessage(text, 120);
        return true;
    }
    switch (id) {
    case ID_UNDO_LOAD_STATE:
        if (running) session.UndoLoadState();
        return true;
    case ID_UNDO_SAVE_STATE:
        if (running) session.UndoSaveState();
        return true;
    case ID_FAST_FORWARD:
        if (running) session.SetFastForwardToggle(!session.FastForwardToggled());
        return true;
    case ID_SCREENSHOT:
        if (running) session.TakeScreenshot();
        return true;
    case ID_RECORD_MOVIE:
        // The running test also protects AskRecordMovie, which reads the current romset's name.
        if (running && app.CanAsk()) AskRecordMovie(app);
        return true;
    case ID_STOP_MOVIE:
        session.StopMovie();
        return true;
    case ID_PLAY_MOVIE:
        if (app.CanAsk()) AskPlayMovie(app);
        return true;
    default:
        return false;
    }
}
