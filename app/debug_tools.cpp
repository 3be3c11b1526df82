#include "app/debug_tools.h"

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
        windows.erase(id);
        return nullptr;
    }
    return window.get();
}

void DebugTools::Open(int id) {
    if (DebugToolWindow* window = Window(id)) {
        window->show();
        window->raise();
    }
}
