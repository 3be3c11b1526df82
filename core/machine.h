#pragma once
#include <cstdint>

class RomLoader;
struct InputState;
class Presenter;
struct RomSet;
class AudioOutput;
class App;

// The seam between the host and an emulated machine. The host fills the fields before
// Init and calls the eleven operations in a fixed order (see App).
class Machine {
public:
    RomLoader* romLoader = nullptr;
    InputState* input = nullptr;
    Presenter* presenter = nullptr;
    RomSet* romSet = nullptr;
    AudioOutput* audio = nullptr;
    App* app = nullptr;
    uint8_t paused = 0;
    uint8_t stepOnce = 0;

    virtual bool Init() = 0;          // slot 0
    virtual bool RunFrame() = 0;      // slot 1
    virtual int RenderFrame() = 0;    // slot 2
    virtual void SkipFrame() = 0;     // slot 3
    virtual bool SaveNvram() = 0;     // slot 4
    virtual void Reset() = 0;         // slot 5
    virtual bool OpenVideo() = 0;     // slot 6
    virtual bool CloseVideo() = 0;    // slot 7
    virtual int32_t OpenSound() = 0;  // slot 8: samples per frame per channel
    virtual bool CloseSound() = 0;    // slot 9
    virtual bool UpdateSound() = 0;   // slot 10

    // A machine keeps nothing that needs releasing beyond what CloseVideo, CloseSound and
    // MachineFreeAll release; the destructor exists only so that delete through the base
    // pointer is well defined.
    virtual ~Machine() = default;
};

using MachineFactory = Machine* (*)();

struct MachineDriver {
    const char* shortName;
    const char* description;
    MachineFactory factory;
    uint32_t marker;  // MACHINE_DRIVER_IN_USE when the entry is taken
};

constexpr uint32_t MACHINE_DRIVER_IN_USE = 0xBEBECAFE;
constexpr int MACHINE_DRIVER_TABLE_SIZE = 64;

extern MachineDriver MachineDriverTable[MACHINE_DRIVER_TABLE_SIZE];

// Stores the driver in the first free entry; false (table unchanged) when all 64 are taken.
bool RegisterMachineDriver(const char* shortName, const char* description, MachineFactory factory);
// Calls the factory of the driver whose short name matches without regard to ASCII case.
Machine* CreateMachine(const char* name);

// ASCII case-insensitive equality, the rule for every romset, machine and entry name.
bool NamesEqual(const char* a, const char* b);
