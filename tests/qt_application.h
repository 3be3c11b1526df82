#pragma once
#include <QApplication>

// The one QApplication of a test program, made on first use; test_main.cpp has chosen the
// offscreen platform by then.
inline void EnsureQApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "velkor_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
