#pragma once
#include <map>
#include <memory>
#include <set>

#include "app/debug_tool_window.h"
#include "app/debugger_window.h"

// The windows of the Tools menu, each made when first opened and kept until the program ends;
// all show the board that the source gives.
class DebugTools {
public:
    DebugTools(BoardSource source, QWidget* parent, BackSteps backSteps = {});
    ~DebugTools();
    DebugTools(const DebugTools&) = delete;
    DebugTools& operator=(const DebugTools&) = delete;

    // The window of a Tools menu command (ids in app/main_menu.h), made if need be; null for
    // another id.
    DebugToolWindow* Window(int id);
    // Shows it and brings it to the front.
    void Open(int id);

private:
    void Place(QWidget* window);

    BoardSource source;
    QWidget* parent;
    BackSteps backSteps;
    std::map<int, std::unique_ptr<DebugToolWindow>> windows;
    std::set<int> placed;  // the windows placed once: after that they stay where the user left them
};
