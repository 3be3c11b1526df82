/*
 * Shows the sound channel registers of the board as a read-only table. The constructor fixes the
 * rows, columns and headings; Update decodes the registers anew at each call and touches only the
 * cells whose text has changed. Without a board the cells are emptied and the headings stay.
 */
#include "app/sound_viewer.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "sound/sound_controller.h"

namespace {

// The order decides: the log flag wins if both 8-bit flags are set, and the step matters only when
// neither is. A step of 0x200 is reported as interpolated, 0x400 is not.
const char* FormatName(const SoundChannelRecord& r) {
    if (r.flags & SOUND_FLAG_LOG8) return "8-bit log";
    if (r.flags & SOUND_FLAG_LINEAR8) return "8-bit linear";
    return r.step < 0x400 ? "16-bit, interpolated" : "16-bit";
}

}  // namespace

SoundViewer::SoundViewer(BoardSource source, QWidget* parent)
    : DebugToolWindow(std::move(source), "Sound Channels", parent) {
    channels = new QTableWidget(int(SOUND_CHANNEL_COUNT), 9, this);
    channels->setObjectName("channels");
    channels->setHorizontalHeaderLabels(
        {"playing", "start", "end", "position", "step", "loop", "format", "left", "right"});
    channels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Channels are numbered from 0, as the board and the demo count them; the columns widen
    // with what they show.
    QStringList numbers;
    for (uint32_t k = 0; k < SOUND_CHANNEL_COUNT; ++k) numbers << QString::number(k);
    channels->setVerticalHeaderLabels(numbers);
    channels->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    channels->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(channels);
    resize(880, 720);
}

void SoundViewer::Update(BoardMachine* board) {
    if (!board) {
        channels->clearContents();  // nothing of a board unloaded stays on show
        return;
    }
    const uint8_t* registers = board->sound.registers;
    // One bit for each channel, channel k at bit k.
    const uint32_t keyOn = SoundKeyOnMask(registers);
    for (uint32_t k = 0; k < SOUND_CHANNEL_COUNT; ++k) {
        const SoundChannelRecord r = SoundChannelRecord::Of(registers, k);
        // The position counts words from the start with 10 fraction bits.
        const QString position =
            QString("%1 + %2/1024").arg(HexText(r.position >> 10, 6)).arg(r.position & 0x3FF);
        // In the order of the header labels set in the constructor; a new column needs a change in
        // both places and in the counts of 9. For the position, a raw 0x1234 splits into word 4
        // and 564/1024, the fraction in decimal.
        const QString texts[9] = {(keyOn >> k) & 1 ? "yes" : "",
                                  HexText(r.start, 6),
                                  HexText(r.end, 6),
                                  position,
                                  HexText(r.step, 4),
                                  (r.flags & SOUND_FLAG_LOOP) ? "yes" : "",
                                  FormatName(r),
                                  QString::number(r.leftVolume),
                                  QString::number(r.rightVolume)};
        for (int column = 0; column < 9; ++column) {
            QTableWidgetItem* item = channels->item(int(k), column);
            // A cell has no item before its first update, nor after clearContents, which deletes
            // them. The table owns the new item.
            if (!item) channels->setItem(int(k), column, item = new QTableWidgetItem);
            // Setting equal text would still make the table repaint and measure its columns again.
            if (item->text() != texts[column]) item->setText(texts[column]);
        }
    }
}
