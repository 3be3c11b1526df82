#pragma once
#include "app/debug_tool_window.h"

class QTableWidget;

// The 32 sound channels, one row each: playing or not, start and end word addresses, the
// position, the step, loop, the sample format and the two volumes.
class SoundViewer : public DebugToolWindow {
public:
    SoundViewer(BoardSource source, QWidget* parent);
    QTableWidget* Channels() const { return channels; }

protected:
    void Update(BoardMachine* board) override;

private:
    QTableWidget* channels;
};
