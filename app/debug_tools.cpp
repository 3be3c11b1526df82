/*
 * Makes the windows of the Tools menu on demand, keeps them by command id, and puts each on the
 * screen. Open is the way in: it gets the window from Window, which builds it on the first
 * request, has Place choose a position if the window was not placed before, then shows and raises
 * it. The set of placed ids serves twice: it stops a second placing and its size staggers the next
 * window.
 */
#include "app/debug_tools.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include "app/debugger_window.h"
#include "app/device_register_viewer.h"
#include "app/draw_list_viewer.h"
#include "app/main_menu.h"
#include "app/memory_view.h"
#include "app/sound_viewer.h"
#include "app/texture_viewer.h"

DebugTools::DebugTools(BoardSource boards, QWidget* owner, BackSteps steps)
    : source(std::move(boards)), parent(owner), backSteps(std::move(steps)) {}

DebugTools::~DebugTools() = default;

DebugToolWindow* DebugTools::Window(int id) {
    // operator[] adds an empty entry for an id not seen before, so the switch can fill the window
    // in through this reference.
    std::unique_ptr<DebugToolWindow>& window = windows[id];
    if (window) return window.get();
    switch (id) {
    case ID_TOOL_DEBUGGER:
        window = std::make_unique<DebuggerWindow>(source, parent, backSteps);
        break;
    case ID_TOOL_MEMORY:
        window = std::make_unique<MemoryView>(source, parent);
        break;
    case ID_TOOL_TEXTURES:
        window = std::make_unique<TextureViewer>(source, parent);
        break;
    case ID_TOOL_DRAW_LIST:
        window = std::make_unique<DrawListViewer>(source, parent);
        break;
    case ID_TOOL_SOUND:
        window = std::make_unique<SoundViewer>(source, parent);
        break;
    case ID_TOOL_DEVICES:
        window = std::make_unique<DeviceRegisterViewer>(source, parent);
        break;
    default:
        // Takes out the empty entry that the lookup above made. The reference to it is dead from
        // here on, so null is returned at once.
        windows.erase(id);
        return nullptr;
    }
    return window.get();
}

void DebugTools::Open(int id) {
    DebugToolWindow* window = Window(id);
    if (!window) return;
    if (!window->isVisible() && !placed.contains(id)) {
        Place(window);
        // Added after Place, which counts the windows placed earlier: the first gets a step of 0,
        // the second 24, the third 48.
        placed.insert(id);
    }
    window->show();
    window->raise();
}

// The first time, beside the main window when the screen has room there, else below its menu
// bar, each one a little further down and right: never over the menu bar.
void DebugTools::Place(QWidget* window) {
    // Without an owner there is nothing to stand beside, so the position is left to the window
    // system.
    if (!parent) return;
    const QRect main = parent->frameGeometry();
    const QScreen* screen = parent->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const int step = 24 * static_cast<int>(placed.size());
    // A window not yet shown may not have its final size, so the larger of its hint and its
    // present size is used.
    const QSize size = window->sizeHint().expandedTo(window->size());
    QPoint at(main.right() + 8, parent->geometry().top() + step);
    // With no screen known the room is invalid and the place beside the owner stands. Example: at
    // x 1000 a window 940 wide ends at 1940, past a right edge of 1919, so it goes over the owner
    // instead.
    if (room.isValid() && at.x() + size.width() > room.right()) {
        const auto* mainWindow = qobject_cast<const QMainWindow*>(parent);
        const int menu =
            mainWindow && mainWindow->menuBar()->isVisible() ? mainWindow->menuBar()->height() : 0;
        // With a menu bar 22 high, the second window (step 24) lands 48 right of and 70 below the
        // owner's top left corner.
        at = parent->geometry().topLeft() + QPoint(24 + step, menu + 24 + step);
    }
    window->move(at);
}
