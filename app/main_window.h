#pragma once
#include <QImage>
#include <QMainWindow>
#include <QWidget>

class App;

// The emulated screen: the presenter's picture stretched to the widget, black without one.
class ScreenView : public QWidget {
public:
    explicit ScreenView(QWidget* parent);
    void ShowImage(const QImage& image);  // shares the pixels; repaints
    void Clear();
    const QImage& Image() const { return image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image;
};

// The main window: title, menu bar, the screen view; closing it asks the App to quit.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(App* app);
    ScreenView* View() const { return view; }
    // Sizes the window so that the view (the client area below the menu bar) is w x h.
    void ResizeClient(int width, int height);
    void ResizeOuter(int width, int height);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab is a key of the emulator (fast-forward), not a move between widgets.
    bool focusNextPrevChild(bool) override { return false; }
    void changeEvent(QEvent* event) override;

private:
    App* app;
    ScreenView* view;
};
