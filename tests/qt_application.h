#pragma once
#include <QApplication>
#include <QTimer>
#include <functional>

// The one QApplication of a test program, made on first use; test_main.cpp has chosen the
// offscreen platform by then.
inline void EnsureQApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "velkor_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs `step` on the modal dialog of type T once it is up (the caller is blocked in exec()).
template <typename T>
void WhenModal(std::function<void(T*)> step) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            step(dialog);
        }
    });
    poll->start(10);
}
