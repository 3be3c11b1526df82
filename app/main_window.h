#pragma once
#include <QImage>
#include <QMainWindow>
#include <QWidget>
#include <functional>

#include "host/video/presenter.h"

class App;

// The emulated screen as the presenter left it: its picture painted as it is at its place,
// black around it, and the part of the text layer that holds text stretched over the picture
// as the whole layer would be. Black without a picture.
class ScreenView : public QWidget, public PictureView {
public:
    explicit ScreenView(QWidget* parent);
    QRect Area() const override { return rect(); }
    // Shares the images' pixels; repaints what changed.
    void ShowPicture(const QImage& picture, const QRect& place, const QImage& overlay,
                     const QRect& overlayUsed) override;
    void Clear() override;
    void HideCursor(bool hidden) override;
    const QImage& Image() const { return image; }
    QRect Place() const { return place; }
    // The pointer moved over the view (at a point of the window); the right button pressed.
    std::function<void(QPoint)> pointerMoved;
    std::function<void()> menuAsked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage image;
    QRect place;
    QImage overlay;
    QRect overlayUsed;
};

// The main window: title, menu bar, the screen view; closing it asks the App to quit, and a
// romset's zip or folder dropped on it is loaded.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(App* app);
    ScreenView* View() const { return view; }
    // Sizes the window so that the view (the client area below the menu bar) is w x h.
    void ResizeClient(int width, int height);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab is a key of the emulator (fast-forward), not a move between widgets.
    bool focusNextPrevChild(bool) override { return false; }
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    App* app;
    ScreenView* view;
};
