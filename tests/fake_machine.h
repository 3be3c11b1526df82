/*
 * Lets code that drives a Machine run without emulation: every bool operation reports success, and
 * calls leave a trace only in public counters.
 */
#pragma once
#include "core/machine.h"

// A machine whose operations do nothing, counting the calls tests look at.
class FakeMachine : public Machine {
public:
    // Nothing here sets the counters back, so they total all calls since construction.
    int resets = 0;
    int videoOpens = 0;
    int videoCloses = 0;
    bool Init() override { return true; }
    bool RunFrame() override { return true; }
    int RenderFrame() override { return 0; }
    void SkipFrame() override {}
    bool SaveNvram() override { return true; }
    void Reset() override { ++resets; }
    // Open state is not tracked: two opens without a close both succeed and leave videoOpens at 2.
    bool OpenVideo() override {
        ++videoOpens;
        return true;
    }
    bool CloseVideo() override {
        ++videoCloses;
        return true;
    }
    int32_t OpenSound() override { return 0; }
    bool CloseSound() override { return true; }
    bool UpdateSound() override { return true; }
};
