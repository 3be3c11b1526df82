#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/input_port_table.h"

class RomLoader;
struct RomSet;
class Host;
class StateVisitor;
class StateHasher;
class StateMark;
class StatePages;

// A machine's clock: the moment it was powered on, in seconds of the board's calendar
// (core/calendar.h), and the frames it has run since; its time is the one plus the other at
// the machine's frame rate.
struct MachineClock {
    int64_t start = 0;
    uint64_t frames = 0;
    bool operator==(const MachineClock&) const = default;
};

// The seam between a front end and an emulated machine. The front end fills the fields
// before Init and calls the eleven operations in a fixed order; the machine reaches the
// front end only through its Host (core/host.h). A machine owns all it holds: destroying it
// frees everything, and machines are independent of each other.
class Machine {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    virtual ~Machine();

    // The loader of this load, with the ROM regions it filled, which the machine maps.
    std::unique_ptr<RomLoader> romLoader;
    const RomSet* romSet = nullptr;
    // The controls of this load: the romset's table, copied at the load, with the codes of
    // its mapping file. What one load changes is never seen by another.
    InputPortTable inputPorts;
    Host* host = nullptr;  // null: a machine run on its own, with no output and no input
    uint8_t paused = 0;
    uint8_t stepOnce = 0;

    virtual bool Init() = 0;
    // False when a debugger holds the machine inside the frame: the frame is not done (its
    // picture and sound are not due), and the next call goes on from where it stands.
    virtual bool RunFrame() = 0;
    virtual int RenderFrame() = 0;
    virtual void SkipFrame() = 0;
    virtual bool SaveNvram() = 0;
    virtual void Reset() = 0;
    virtual bool OpenVideo() = 0;
    virtual bool CloseVideo() = 0;
    virtual int32_t OpenSound() = 0;  // samples per frame per channel
    virtual bool CloseSound() = 0;
    virtual bool UpdateSound() = 0;

    // The machine's one serialisation routine (core/state_visitor.h): every piece of its state
    // between two frames, in a fixed order, the pieces a state file keeps naming its entries.
    virtual void Serialize(StateVisitor& visitor) { (void)visitor; }

    // The machine's whole state between two frames, everything its future depends on (more
    // than a state file holds), for rewind, run-ahead and libretro states: every piece of
    // Serialize. SnapshotSize is the same for the whole life of an initialised machine; 0
    // means no snapshots.
    // LoadSnapshot refuses (false, nothing changed) a block of another size or one that is
    // not a snapshot of this kind of machine.
    virtual uint32_t SnapshotSize() const { return 0; }
    virtual void SaveSnapshot(uint8_t* out) const { (void)out; }
    // The same, handing every byte written, in order, to `hasher`.
    virtual void SaveSnapshotHashed(uint8_t* out, StateHasher& hasher) const;
    virtual bool LoadSnapshot(const uint8_t* in, uint32_t size) {
        (void)in, (void)size;
        return false;
    }

    // Marks (core/state_pages.h): the state now, held while the machine runs on, to go back
    // to. A machine that tracks the pages of its memory (Pages) keeps in a mark only what is
    // written after it; another keeps its whole snapshot there. False, the mark holding
    // nothing, when the machine takes no snapshots or memory for the mark is short.
    virtual bool SetMark(StateMark& mark);
    // The machine back at the state of the mark (which stays set there); false, nothing
    // changed, when the mark holds none of this machine's.
    virtual bool LoadMark(StateMark& mark);
    // The mark's state as the bytes where it differs from the state now, for ApplyDifference to
    // go back there from here; false, `difference` empty, when the mark holds none or memory
    // for the difference is short.
    virtual bool MarkDifference(StateMark& mark, std::vector<uint8_t>& difference);
    // The state now changed by a difference that MarkDifference made from it: the machine at
    // that mark's state. False, nothing changed, for a difference of another state's making.
    virtual bool ApplyDifference(const std::vector<uint8_t>& difference);
    // The pages of the machine's memory that it tracks (every write said before it is made),
    // or null.
    virtual StatePages* Pages() const { return nullptr; }

    // A hash of every piece of Serialize: equal for equal states (two runs that went the same
    // way, whatever else the machine did), and almost surely different otherwise. On a machine
    // that tracks its pages it is made of a hash of each page, and only the pages written
    // since the last call are hashed again:
    //   XXH3 of the XXH3 of each page, in page order (64-bit host-order words), followed by
    //   the pieces of Serialize outside the pages, in walk order
    // On another machine it is XXH3 of every piece of Serialize, in walk order.
    uint64_t StateHash() const;

    // The clock (see MachineClock); a state file does not hold it, a snapshot does.
    virtual MachineClock Clock() const { return {}; }
    virtual void SetClock(const MachineClock& clock) { (void)clock; }
    // The battery-backed memory that the NVRAM file keeps; empty for a machine without. The
    // caller may write it (a machine that tracks its pages counts it as written).
    virtual std::span<uint8_t> BatteryMemory() { return {}; }

protected:
    // After a mark or a difference put the pieces of Serialize back: what the machine derives
    // from them is made again.
    virtual void StateRestored() {}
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
