/*
 * Feeds intercepted Qt key presses and releases to HostKeyEvent, returning true to swallow input
 * and false to let other events through.
 */
#include "host/input/capture_filter.h"

#include <QEvent>
#include <QKeyEvent>

#include "host/input/host_keyboard.h"

bool CaptureFilter::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat events arrive while a key is merely held, and would otherwise register as
        // new presses.
        if (keyboard && !key->isAutoRepeat())
            HostKeyEvent(*keyboard, key->nativeScanCode(), key->key(), event->type() == QEvent::KeyPress);
        return true;
    }
    // Accepting this makes Qt deliver the key as an ordinary KeyPress, handled above.
    case QEvent::ShortcutOverride:
        event->accept();  // no menu shortcut either
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
