// The main of every unit test program: the tests run without a display or sound card.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/leak_suppressions.h"

extern "C" const char* __lsan_default_suppressions() { return kLeakSuppressions; }

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
