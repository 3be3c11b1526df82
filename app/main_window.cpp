/*
 * Paints the emulated picture and passes the window's events on to the App. ShowPicture stores the
 * images and their places and asks for a repaint; paintEvent later draws from that stored state
 * alone. Mouse events leave the view through two callbacks, which the MainWindow constructor
 * connects to the App. Keys go to the App's keyboard, while activation, drops and closing become
 * App calls, so the App must stay alive as long as the window receives events.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/app.h"
#include "host/input/host_keyboard.h"

ScreenView::ScreenView(QWidget* parent) : QWidget(parent) {
    // This promises Qt that paintEvent covers the area itself, so no background is drawn first. It
    // is the reason paintEvent has to fill the bars.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The view takes no focus, which leaves the keys to the main window.
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(64, 48);
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
}

void ScreenView::mouseMoveEvent(QMouseEvent* event) {
    if (pointerMoved) pointerMoved(mapTo(window(), event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ScreenView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && menuAsked) menuAsked();
    QWidget::mousePressEvent(event);
}

void ScreenView::ShowPicture(const QImage& picture, const QRect& at, const QImage& layer, const QRect& used) {
    // The bars need painting only when the picture moved.
    const bool moved = at != place || image.isNull();
    // These assignments come after the comparison above, which needs the previous picture and
    // place.
    image = picture;
    place = at;
    overlay = layer;
    overlayUsed = used;
    if (moved)
        update();
    else
        update(place);
}

void ScreenView::HideCursor(bool hidden) {
    if (hidden)
        setCursor(Qt::BlankCursor);
    else
        unsetCursor();
}

// place keeps its old value; the null image is what makes the next ShowPicture repaint the bars
// too.
void ScreenView::Clear() {
    image = QImage();
    overlay = QImage();
    overlayUsed = QRect();
    update();
}

void ScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect all = rect();
    // The bars: above, below, left and right of the picture.
    painter.fillRect(QRect(all.left(), all.top(), all.width(), place.top() - all.top()), Qt::black);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a view 480 high with
    // a picture at row 10, 460 high, bottom() is 469, so this bar starts at row 470 and is 479 -
    // 469 = 10 rows high.
    painter.fillRect(QRect(all.left(), place.bottom() + 1, all.width(), all.bottom() - place.bottom()),
                     Qt::black);
    // The side bars span the picture's rows only, as the bars above and below already cover the
    // corners.
    painter.fillRect(QRect(all.left(), place.top(), place.left() - all.left(), place.height()), Qt::black);
    painter.fillRect(QRect(place.right() + 1, place.top(), all.right() - place.right(), place.height()),
                     Qt::black);
    // No target size is given, so the picture has to arrive already scaled to its place.
    painter.drawImage(place.topLeft(), image);
    if (!overlayUsed.isEmpty() && !overlay.isNull()) {
        // Nearest sampling: a layer pixel is text or not, as the alpha test would have it.
        const double sx = static_cast<double>(place.width()) / overlay.width();
        const double sy = static_cast<double>(place.height()) / overlay.height();
        // Layer coordinates are scaled to the picture and moved to its corner. With a layer 320
        // wide on a picture 640 wide sx is 2, so a used part at x 10, 50 wide, lands 20 right of
        // the picture's edge, 100 wide.
        const QRectF target(place.x() + overlayUsed.x() * sx, place.y() + overlayUsed.y() * sy,
                            overlayUsed.width() * sx, overlayUsed.height() * sy);
        painter.drawImage(target, overlay, QRectF(overlayUsed));
    }
}

MainWindow::MainWindow(App* owner) : app(owner) {
    setWindowTitle("Velkor System Emulator");
    view = new ScreenView(this);
    view->pointerMoved = [this](QPoint at) { app->PointerMoved(at); };
    // With the menu bar hidden the right button opens the menu.
    view->menuAsked = [this] {
        if (!menuBar()->isVisible()) app->OpenMenuPopup();
    };
    setCentralWidget(view);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
}

void MainWindow::ResizeClient(int width, int height) {
    // A visible menu bar takes its height from the window: a 640x480 view under a bar 22 high
    // needs a 640x502 window.
    int menuHeight = menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0;
    resize(width, height + menuHeight);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    app->RequestQuit();
    // The close is accepted at once, without waiting for an answer from the App.
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Repeats are dropped so that a held key is one press, but they are still accepted and go no
    // further.
    if (!event->isAutoRepeat()) HostKeyEvent(app->keyboard, event->nativeScanCode(), event->key(), true);
    event->accept();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat can also produce release events; passing them on would let go of a key still
    // held.
    if (!event->isAutoRepeat()) HostKeyEvent(app->keyboard, event->nativeScanCode(), event->key(), false);
    event->accept();
}

// Keys held here stay held while another window of the program takes the focus (the
// debugger's, to step with a game control held), until they are released here; a menu, or
// another program, releases them.
void MainWindow::focusOutEvent(QFocusEvent* event) {
    if (!app->ToOwnWindow(event->reason())) app->keyboard.ReleaseAll();
    QMainWindow::focusOutEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    // The event comes both on gaining and on losing activation; isActiveWindow() already gives the
    // new state.
    if (event->type() == QEvent::ActivationChange) app->WindowActivated(isActiveWindow());
    QMainWindow::changeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Without acceptance here Qt sends no dropEvent. Several files at once, or a remote one, are
    // refused.
    if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    app->DropRomSet(urls.front().toLocalFile());
}
