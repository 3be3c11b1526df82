#include "app/main_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>

#include "app/app.h"
#include "host/input/host_keyboard.h"
#include "session/session.h"

ScreenView::ScreenView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(64, 48);
}

void ScreenView::ShowImage(const QImage& picture) {
    image = picture;
    update();
}

void ScreenView::Clear() {
    image = QImage();
    update();
}

void ScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect(), image);
}

MainWindow::MainWindow(App* owner) : app(owner) {
    setWindowTitle("Velkor System Emulator");
    view = new ScreenView(this);
    setCentralWidget(view);
    setFocusPolicy(Qt::StrongFocus);
    ResizeOuter(512, 496);
}

void MainWindow::ResizeClient(int width, int height) {
    int menuHeight = menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0;
    resize(width, height + menuHeight);
}

void MainWindow::ResizeOuter(int width, int height) {
    QSize frame = frameGeometry().size() - geometry().size();
    resize(std::max(64, width - frame.width()), std::max(48, height - frame.height()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    app->RequestQuit();
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) HostKeyEvent(event->nativeScanCode(), event->key(), true);
    event->accept();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) HostKeyEvent(event->nativeScanCode(), event->key(), false);
    event->accept();
}

void MainWindow::focusOutEvent(QFocusEvent* event) {
    HostKeyReleaseAll();
    QMainWindow::focusOutEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) HostKeyReleaseAll();
    QMainWindow::changeEvent(event);
}
