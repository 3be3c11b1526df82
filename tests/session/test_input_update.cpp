// The per-frame port update and the hotkeys, driven through the front end's keyboard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "board/board_romsets.h"
#include "core/input_port_table.h"
#include "core/machine.h"
#include "core/rom_set.h"
#include "platform/key_codes.h"
#include "session/input_state.h"
#include "session/turbo.h"
#include "tests/fake_machine.h"
#include "tests/session/session_fixture.h"
#include "tests/session_probe.h"

namespace {

using CountingMachine = FakeMachine;

constexpr uint8_t DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12, DIK_R = 0x13, DIK_S = 0x1F;

// Entries of the default table, by position.
enum Entry {
    // These positions index table.entries directly, so they hold only while BoardControls() keeps
    // its order. If an entry moves there, a test would silently remap or flag another control.
    P1Up = 0,
    P1Left = 2,
    P1Right = 3,
    P1Button1 = 4,
    P2Left = 12,
    P2Right = 13,
    P3Left = 22,
    P3Right = 23,
    P4Left = 31,
    P4Right = 32,
    Service = 38,
};

// A session with a running machine and its input state, as the load leaves them.
class InputUpdate : public testing::Test {
protected:
    // Save states land in STATES/ of the current folder: a fresh one per test.
    InTempFolder folder;
    // The test's own copy, so codes and flags can be changed freely. The input state keeps only a
    // pointer to it, and it is declared before the session so that it is destroyed after it.
    InputPortTable table = BoardControls();
    TestFrontend frontend;
    Session session{frontend};
    // Install puts the object into the session's own slot and hands back a reference, so machine
    // and state both dangle once TearDown has reset those slots.
    CountingMachine& machine = Install<CountingMachine>(SessionProbe(session).machine);
    InputState& state = Install<InputState>(SessionProbe(session).input);
    RomSet romSet;
    uint8_t chunk[16] = {};

    // The message counter is cleared last, after the slot and frame-skip calls, so that whatever
    // they put on show cannot pass for a message or a prompt of the test itself.
    void SetUp() override {
        state.portTable = &table;
        romSet.screenWidth = 320;
        romSet.screenHeight = 240;
        SessionProbe(session).romSet = &romSet;
        SessionProbe(session).stateFile.Begin("inputtest");
        // The chunk is registered by address: a save takes these 16 bytes and a load writes them
        // back, which is how the tests see that a state has really been restored.
        SessionProbe(session).stateFile.AddMemoryChunk("DATA", chunk, sizeof chunk);
        session.SetStateSlot(1);
        session.SetFrameskip(0);
        SessionProbe(session).messageFrames = 0;
    }
    void TearDown() override {
        // Nothing was loaded: the machine and the state go without an unload.
        SessionProbe(session).input.reset();
        SessionProbe(session).machine.reset();
    }
    void ReleaseKeys() { std::memset(frontend.keys, 0, sizeof frontend.keys); }
    void Press(uint8_t key) { frontend.KeyEvent(key, true); }
    // The path is built from the name given to stateFile.Begin in SetUp and the slot number, so
    // the two names must change together.
    static bool Saved(int slot) {
        return std::filesystem::exists("STATES/inputtest" + std::to_string(slot) + ".sta");
    }

    // One update with exactly these keys held.
    void Hold(const std::vector<uint8_t>& keys) {
        // The clearing and the presses both come before the single update. A key in two successive
        // calls is therefore seen as held throughout, not as released and pressed again; a new
        // edge needs a Hold({}) in between.
        ReleaseKeys();
        for (uint8_t key : keys) Press(key);
        session.UpdateInput();
    }
    // Each key pressed and released in turn, one update each.
    void Tap(const std::vector<std::vector<uint8_t>>& chords) {
        // Each chord costs two updates, and the empty one is what lets the same key count again:
        // F10 tapped twice gives two presses, where two Holds would give one.
        for (const auto& chord : chords) {
            Hold(chord);
            Hold({});
        }
    }
    // The text may outlive its display, so it counts only while frames are left. Tests expire a
    // message by setting the counter to 0 and leaving the text alone.
    std::string Message() const {
        return session.MessageFrames() ? std::string(session.Message()) : std::string();
    }
    // A std::array compares by value and prints all eight bytes on failure, where the raw array
    // would compare by address.
    std::array<uint8_t, 8> Ports() const {
        std::array<uint8_t, 8> ports;
        std::copy(std::begin(state.ports), std::end(state.ports), ports.begin());
        return ports;
    }
};

using Ports = std::array<uint8_t, 8>;

struct PortCase {
    const char* what;
    std::vector<std::pair<int, int32_t>> remap;  // entry, new code
    std::vector<uint8_t> keys;
    Ports ports;
};

// Ports 0 to 4 rest at 0xFF and a pressed entry clears its bit: Right clears 0x40 and gives 0xBF,
// Down also clears 0x04 and gives 0xBB. Within a direction group only the first pressed entry
// counts, so Left with Right gives 0xEF and not 0xAF. Player 3 shares player 1's group, while
// players 2 and 4 have none, so their Left and Right both clear bits: 0xFF less 0xA0 is 0x5F.
TEST_F(InputUpdate, PortBytesFollowEntriesAndGroups) {
    const PortCase cases[] = {
        {"nothing held", {}, {}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {"Z clears only button 1", {}, {DIK_Z}, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"coin", {}, {DIK_5}, {0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0, 0, 0}},
        {"right alone", {}, {DIK_RIGHT}, {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"left beats right", {}, {DIK_LEFT, DIK_RIGHT}, {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"up beats down", {}, {DIK_UP, DIK_DOWN}, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"groups A and B apart", {}, {DIK_RIGHT, DIK_DOWN}, {0xFF, 0xBB, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"player 1 left keeps player 3 out",
         {{P3Left, DIK_Q}, {P3Right, DIK_W}},
         {DIK_LEFT, DIK_Q, DIK_W},
         {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"player 3 alone",
         {{P3Left, DIK_Q}, {P3Right, DIK_W}},
         {DIK_W},
         {0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0, 0, 0}},
        {"players 2 and 4 have no groups",
         {{P2Left, DIK_Q}, {P2Right, DIK_W}, {P4Left, DIK_E}, {P4Right, DIK_R}},
         {DIK_Q, DIK_W, DIK_E, DIK_R},
         {0xFF, 0x5F, 0xFF, 0x5F, 0xFF, 0, 0, 0}},
        {"one key on two entries drives both",
         {{P1Button1, DIK_S}, {Service, DIK_S}},
         {DIK_S},
         {0xFE, 0xFF, 0xFF, 0xFF, 0xBF, 0, 0, 0}},
        {"unmapped entry is never pressed", {{P1Up, 0}}, {}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        // Left Ctrl with a digit selects a state slot and presses nothing else.
        {"left Ctrl+5 inserts no coin", {}, {DIK_LCONTROL, DIK_5}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"right Ctrl+5 does", {}, {DIK_RCONTROL, DIK_5}, {0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0, 0, 0}},
        {"a control on left Ctrl still works",
         {{P1Button1, DIK_LCONTROL}},
         {DIK_LCONTROL, DIK_5},
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"a digit taken by left Ctrl leaves its direction group free",
         {{P1Left, DIK_1}},
         {DIK_LCONTROL, DIK_1, DIK_RIGHT},
         {0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
    };
    const InputPortTable defaults = BoardControls();
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The entries are restored before each remap, or the codes of one case would still be in
        // force in the next.
        table.entries = defaults.entries;
        for (auto [entry, code] : c.remap) table.entries[entry].code = code;
        Hold({});  // each case from nothing held: a key held on from the case before stays as it was
        Hold(c.keys);
        EXPECT_EQ(Ports(), c.ports);
    }
}

TEST_F(InputUpdate, ActiveHighEntrySetsItsBits) {
    // Zero flags drop PORT_ACTIVE_LOW, so bit 0 rests at 0 and a press sets it: 0xFE becomes 0xFF.
    table.entries[P1Button1].flags = 0;
    // The idle bytes are worked out from the flags here, so a flag change takes effect only after
    // this call. Changing a code alone needs no such call.
    table.Finalize();
    Hold({});
    EXPECT_EQ(state.ports[0], 0xFE);
    Hold({DIK_Z});
    EXPECT_EQ(state.ports[0], 0xFF);
}

TEST_F(InputUpdate, LatchFlipsOnAnEdgeAndTheBitsFollowNextUpdate) {
    // The latch replaces all other flags, PORT_ACTIVE_LOW included, so bit 6 of port 4 now rests
    // at 0: 0xFF less 0x40 is 0xBF.
    table.entries[Service].flags = PORT_LATCH;
    table.Finalize();
    ASSERT_EQ(table.idleBits[4], 0xBF);
    struct Step {
        bool held;
        uint8_t port4;
        bool latch;
    };
    // The press in the second step flips the latch, but the port still shows 0xBF because its bits
    // were taken from the state before the flip; the third step shows 0xFF. Holding on or letting
    // go changes nothing. The press in the sixth step flips it back, and the port follows in the
    // seventh.
    const Step steps[] = {
        {false, 0xBF, false}, {true, 0xBF, true},  {true, 0xFF, true},   {true, 0xFF, true},
        {false, 0xFF, true},  {true, 0xFF, false}, {false, 0xBF, false}, {false, 0xBF, false},
    };
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        if (step.held)
            Hold({DIK_F1});
        else
            Hold({});
        EXPECT_EQ(state.ports[4], step.port4);
        // The latch has no variable of its own: its state is the entry's PORT_ACTIVE_LOW flag,
        // which the update toggles in the table.
        EXPECT_EQ((table.entries[Service].flags & PORT_ACTIVE_LOW) != 0, step.latch);
    }
}

TEST_F(InputUpdate, HostileCodesAreNeverPressed) {
    // Codes as a mapping file may hold them: joystick numbers without a slot, all bits set.
    const uint32_t codes[] = {0xFFFFFFFF, 0x500, 0x5F0, 0x6FF, 0x7FE, 0x800, 0x8F0, 0xF0F, 0x4F0, 0x40E};
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        // The field is signed, so 0xFFFFFFFF is stored as -1 and also has to survive being read as
        // a negative number.
        table.entries[P1Button1].code = static_cast<int32_t>(code);
        // With every key down, a code cut to its low byte would find a pressed key, as 0x5F0 would
        // at 0xF0, and the checks below would fail. Key 0 is left out because code 0 marks an
        // unmapped entry.
        for (int key = 1; key < 256; ++key) Press(static_cast<uint8_t>(key));
        session.UpdateInput();
        EXPECT_FALSE(IsControlActive(&state, code));
        EXPECT_EQ(state.ports[0] & 0x01, 0x01);
    }
}

TEST_F(InputUpdate, KeyHeldAcrossUpdatesMakesOneEdge) {
    // Four updates are an even number on purpose: were each one taken for a press, pause would
    // toggle back to 0 and the resets would reach 4.
    for (int i = 0; i < 4; ++i) Hold({DIK_PAUSE, DIK_F3});
    EXPECT_EQ(machine.paused, 1);
    EXPECT_EQ(machine.resets, 1);
    EXPECT_EQ(0, std::memcmp(state.keys, state.keysPrevious, sizeof state.keys));
    // Shows that the equal arrays above really hold the pressed key and are not merely both empty.
    EXPECT_EQ(state.keysPrevious[DIK_PAUSE], 0x80);
    Hold({});
    Tap({{DIK_PAUSE}, {DIK_F3}});
    EXPECT_EQ(machine.paused, 0);
    EXPECT_EQ(machine.resets, 2);
}

TEST_F(InputUpdate, PauseThenEnterStepsOneFrame) {
    Tap({{DIK_PAUSE}});
    ASSERT_EQ(machine.paused, 1);
    Hold({DIK_RETURN});
    EXPECT_EQ(machine.stepOnce, 1);
    EXPECT_EQ(machine.paused, 1);
    machine.stepOnce = 0;  // consumed by the emulation loop
    // The step request was cleared by hand above, so a 1 here could only come from this update.
    // Enter acts on its edge, while Space below acts for as long as it is down.
    Hold({DIK_RETURN});
    EXPECT_EQ(machine.stepOnce, 0) << "Enter held is no new step";
    for (int i = 0; i < 3; ++i) {
        machine.stepOnce = 0;
        Hold({DIK_SPACE});
        EXPECT_EQ(machine.stepOnce, 1) << "Space steps on every update";
    }
    machine.stepOnce = 0;
    // Alt goes down one update earlier, and Enter is up in it, so that the next update has a fresh
    // Enter edge with Alt already held.
    Hold({DIK_LMENU});
    Hold({DIK_LMENU, DIK_RETURN});
    EXPECT_EQ(machine.stepOnce, 1) << "Alt+Enter steps too";
    EXPECT_EQ(machine.paused, 1);
}

TEST_F(InputUpdate, DisplayAndThrottleToggles) {
    session.SetShowFps(false);
    SessionProbe(session).profiler.showProfile = false;
    session.SetThrottle(1);
    // With left Ctrl, F9 toggles the profile display and leaves the frame rate display alone; the
    // checks below look at both, so that one press cannot switch the two.
    Hold({DIK_LCONTROL});
    Hold({DIK_LCONTROL, DIK_F9});
    EXPECT_EQ(SessionProbe(session).profiler.showProfile, 1);
    EXPECT_EQ(session.ShowFps(), 0);
    // This update also lets go of F9. Without it the key would count as still held and the next
    // chord would toggle nothing.
    Hold({DIK_RCONTROL});
    Hold({DIK_RCONTROL, DIK_F9});  // right Ctrl does not count
    EXPECT_EQ(session.ShowFps(), 1);
    EXPECT_EQ(SessionProbe(session).profiler.showProfile, 1);
    Tap({{DIK_SCROLL}});
    EXPECT_EQ(session.Throttle(), 0);
    Tap({{DIK_SCROLL}});
    EXPECT_EQ(session.Throttle(), 1);
}

// The digit row runs from code 0x02 for 1 up to 0x0B for 0, so 0x04 selects slot 3 and 0x06 slot
// 5. With several digits in one update the one furthest along the row wins: 9, 0 and 2 together
// select 0, whatever order they are listed in.
TEST_F(InputUpdate, SlotSelection) {
    struct Case {
        std::vector<uint8_t> keys;
        int slot;
        const char* message;
    };
    const Case cases[] = {
        {{DIK_LCONTROL, 0x04}, 3, "Savestate 3 selected"},
        {{DIK_LCONTROL, 0x04, 0x06}, 5, "Savestate 5 selected"},
        {{DIK_LCONTROL, DIK_9, DIK_0, DIK_2}, 0, "Savestate 0 selected"},
        {{DIK_LCONTROL, DIK_9}, 9, "Savestate 9 selected"},
        {{DIK_RCONTROL, 0x04}, 1, ""},
        {{0x04}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        session.SetStateSlot(1);
        SessionProbe(session).messageFrames = 0;
        Hold({DIK_LCONTROL, DIK_RCONTROL});  // modifiers first, so only the digits have edges
        Hold(c.keys);
        EXPECT_EQ(session.StateSlot(), c.slot);
        EXPECT_EQ(Message(), c.message);
        // Where no message is expected the counter stays at the 0 set above, so the full 120
        // frames are checked only for a real selection.
        if (*c.message) {
            EXPECT_EQ(session.MessageFrames(), 120);
        }
    }
}

// A press confirms only if the prompt for the same action and the same slot is still on show;
// whatever puts up another message withdraws it. The cases share one folder, so the one that finds
// slot 1 empty has to come before those that save to it.
TEST_F(InputUpdate, LoadAndSaveNeedAConfirmingSecondPress) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> chords;
        const char* message;
        int slot;
    };
    const Case cases[] = {
        {"F10 prompts", {{DIK_F10}}, "Loading Savestate 1. Confirm...", 1},
        {"F10 twice loads (a slot never saved is empty)", {{DIK_F10}, {DIK_F10}}, "State 1 Empty", 1},
        {"a slot change re-prompts",
         {{DIK_F10}, {DIK_LCONTROL, DIK_2}, {DIK_F10}},
         "Loading Savestate 2. Confirm...",
         2},
        {"and then confirms", {{DIK_F10}, {DIK_LCONTROL, DIK_2}, {DIK_F10}, {DIK_F10}}, "State 2 Empty", 2},
        {"F11 during the load prompt prompts to save",
         {{DIK_F10}, {DIK_F11}},
         "Saving to Savestate 1. Confirm...",
         1},
        {"F11 twice saves", {{DIK_F11}, {DIK_F11}}, "State Saved", 1},
        {"F10 during the save prompt prompts to load",
         {{DIK_F11}, {DIK_F10}},
         "Loading Savestate 1. Confirm...",
         1},
        {"frame skip cancels", {{DIK_F11}, {DIK_ADD}, {DIK_F11}}, "Saving to Savestate 1. Confirm...", 1},
        {"a third press prompts again",
         {{DIK_F11}, {DIK_F11}, {DIK_F11}},
         "Saving to Savestate 1. Confirm...",
         1},
        {"Ctrl+7 then a never-saved slot says it is empty",
         {{DIK_LCONTROL, 0x08}, {DIK_F10}, {DIK_F10}},
         "State 7 Empty",
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.SetStateSlot(1);
        // Without this the prompt left by one case would be confirmed by the first press of the
        // next: the first case ends on a load prompt and the second begins with F10.
        SessionProbe(session).messageFrames = 0;
        Tap(c.chords);
        EXPECT_EQ(Message(), c.message);
        // Updates do not run the counter down, so it still has its full value after the releasing
        // update of the last tap.
        EXPECT_EQ(session.MessageFrames(), 120);
        EXPECT_EQ(session.StateSlot(), c.slot);
    }
}

TEST_F(InputUpdate, HotkeysOfOneUpdateActInTheirOrder) {
    // Slot selection, then F10, then F11, then the frame-skip keys: each later message replaces
    // the earlier one, and a prompt is confirmed before a later key of the same update cancels it.
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> before;  // tapped first
        std::vector<uint8_t> keys;                 // then pressed together
        const char* message;
        int slot, frameskip;
        bool saved1, saved3;
    };
    const Case cases[] = {
        {"slot before load",
         {},
         {DIK_LCONTROL, 0x03, DIK_F10},
         "Loading Savestate 2. Confirm...",
         2,
         9,
         false,
         false},
        {"load confirmed before frame skip",
         {{DIK_F10}},
         {DIK_F10, DIK_SUBTRACT},
         "Frameskip 8",
         1,
         8,
         false,
         false},
        {"load confirmed before the save prompt",
         {{DIK_F10}},
         {DIK_F10, DIK_F11},
         "Saving to Savestate 1. Confirm...",
         1,
         9,
         false,
         false},
        {"save confirmed before frame skip",
         {{DIK_F11}},
         {DIK_F11, DIK_ADD},
         "Frameskip 9",
         1,
         9,
         true,
         false},
        {"slot change cancels the save",
         {{DIK_F11}},
         {DIK_LCONTROL, 0x04, DIK_F11},
         "Saving to Savestate 3. Confirm...",
         3,
         9,
         false,
         false},
        {"plus before minus", {}, {DIK_ADD, DIK_SUBTRACT}, "Frameskip 8", 1, 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saves of earlier cases are removed, so that Saved() speaks of this case alone.
        std::filesystem::remove_all("STATES");
        session.SetStateSlot(1);
        // Starting from 9 makes the order of the two keys visible: plus stays at 9 and minus then
        // gives 8, while minus first would end at 9 again.
        session.SetFrameskip(9);
        // The last chord of the case before is still down, as Hold does not release it. Without
        // this update its keys would have no new edge here.
        Hold({});
        SessionProbe(session).messageFrames = 0;
        Tap(c.before);
        Hold(c.keys);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(session.StateSlot(), c.slot);
        EXPECT_EQ(session.Frameskip(), c.frameskip);
        // The file is checked besides the message, since a confirmed save followed by a frame-skip
        // key shows only the frame-skip text.
        EXPECT_EQ(Saved(1), c.saved1);
        EXPECT_EQ(Saved(3), c.saved3);
    }
}

TEST_F(InputUpdate, ConfirmedSaveAndLoadReachTheStateFile) {
    chunk[0] = 0x11;
    // Slot 3 is selected and F10 prompts to load. F11 then finds a prompt that is not its own and
    // replaces it with one to save, which the next tap confirms.
    Tap({{DIK_LCONTROL, 0x04}, {DIK_F10}, {DIK_F11}});
    EXPECT_FALSE(Saved(3)) << "F11 during the load prompt only prompts";
    Tap({{DIK_F11}});
    ASSERT_TRUE(Saved(3));
    EXPECT_FALSE(Saved(1));
    // The live byte is changed after the save, so that a return to 0x11 can only come from the
    // file.
    chunk[0] = 0x22;
    Tap({{DIK_F10}});
    EXPECT_EQ(chunk[0], 0x22) << "the prompt alone loads nothing";
    Tap({{DIK_F10}});
    EXPECT_EQ(chunk[0], 0x11);
    EXPECT_EQ(Message(), "State 3 Loaded");
    // A slot never saved: it is empty, the data unchanged.
    chunk[0] = 0x33;
    Tap({{DIK_LCONTROL, 0x09}, {DIK_F10}, {DIK_F10}});
    EXPECT_EQ(Message(), "State 8 Empty");
    EXPECT_EQ(chunk[0], 0x33);
    EXPECT_FALSE(Saved(8));
}

// A save that cannot be written and a slot that cannot be read have their own messages,
// which no later press takes for a prompt.
TEST_F(InputUpdate, FailedSavesAndUnreadableSlotsSaySo) {
    // A plain file under the folder's name makes any write below it fail with \"Not a directory\",
    // whatever rights the test runs with.
    std::ofstream("STATES") << "a file where the folder should be";
    testing::internal::CaptureStderr();
    Tap({{DIK_F11}, {DIK_F11}});
    EXPECT_EQ(Message(), "State Not Saved");
    // The failure message takes the prompt's place, so this F11 is a first press again and asks
    // before trying anything.
    Tap({{DIK_F11}});
    EXPECT_EQ(Message(), "Saving to Savestate 1. Confirm...");
    // The whole output is compared, which also shows that the failed save is reported once and
    // that the prompts print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to write STATES/inputtest1.sta: Not a directory\n");

    // The plain file has to go before a real folder of that name can be made; the next part then
    // fails on the file's content and not on its path.
    std::filesystem::remove("STATES");
    std::filesystem::create_directory("STATES");
    std::ofstream("STATES/inputtest1.sta") << "not an archive";
    chunk[0] = 0x44;
    testing::internal::CaptureStderr();
    Tap({{DIK_F10}, {DIK_F10}});
    EXPECT_EQ(Message(), "State 1 Unreadable");
    // The unreadable file must leave the registered memory as it was, with no part of it
    // overwritten.
    EXPECT_EQ(chunk[0], 0x44);
    Tap({{DIK_F10}});
    EXPECT_EQ(Message(), "Loading Savestate 1. Confirm...");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to read STATES/inputtest1.sta: not a zip archive\n");
}

TEST_F(InputUpdate, PromptExpiresWithItsMessage) {
    Tap({{DIK_F10}});
    // Only the counter is set to 0 and the prompt's text stays, so the next F10 has to judge the
    // prompt by the frames left and not by the text alone.
    SessionProbe(session).messageFrames = 0;  // 120 rendered frames later
    Tap({{DIK_F10}});
    EXPECT_EQ(Message(), "Loading Savestate 1. Confirm...");
    SessionProbe(session).messageFrames = 1;  // the last frame of the prompt still confirms
    Tap({{DIK_F10}});
    EXPECT_EQ(Message(), "State 1 Empty");
}

// The value runs from -1, shown as Auto, to 9, and stops at both ends: minus at -1 and plus at 9
// leave it alone but still show the message.
TEST_F(InputUpdate, FrameSkipBoundsAndMessages) {
    struct Case {
        int start;
        uint8_t key;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {0, DIK_SUBTRACT, -1, "Frameskip Auto"}, {-1, DIK_SUBTRACT, -1, "Frameskip Auto"},
        {3, DIK_SUBTRACT, 2, "Frameskip 2"},     {1, DIK_SUBTRACT, 0, "Frameskip 0"},
        {-1, DIK_ADD, 0, "Frameskip 0"},         {8, DIK_ADD, 9, "Frameskip 9"},
        {9, DIK_ADD, 9, "Frameskip 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        session.SetFrameskip(c.start);
        SessionProbe(session).messageFrames = 0;
        Tap({{c.key}});
        EXPECT_EQ(session.Frameskip(), c.result);
        EXPECT_EQ(Message(), c.message);
    }
}

TEST_F(InputUpdate, AltEnterAndEscapeSwitchFullScreen) {
    CountingMachine* running = &machine;
    struct Step {
        std::vector<uint8_t> keys;
        uint8_t fullscreen;
        // A running total since the start of the test, not the switches of this step.
        int switches;
    };
    // Alt+Enter needs an edge of Enter, but Escape acts while it is held and the screen is full.
    // That is why Escape held over from an Alt+Enter update leaves full screen in the very next
    // one, taking the total from 3 to 4.
    const Step steps[] = {
        {{DIK_LMENU}, 0, 0},
        {{DIK_LMENU, DIK_RETURN}, 1, 1},
        {{DIK_LMENU, DIK_RETURN}, 1, 1},  // held: no new edge
        {{DIK_RMENU}, 1, 1},
        {{DIK_RMENU, DIK_RETURN}, 1, 1},  // right Alt does not count
        {{}, 1, 1},
        {{DIK_ESCAPE}, 0, 2},
        {{DIK_ESCAPE}, 0, 2},  // held, but already in the window
        {{DIK_LMENU}, 0, 2},
        {{DIK_LMENU, DIK_RETURN, DIK_ESCAPE}, 1, 3},
        {{DIK_LMENU, DIK_ESCAPE}, 0, 4},  // Escape held in full screen
        {{DIK_LMENU}, 0, 4},
        {{DIK_LMENU, DIK_RETURN, DIK_ESCAPE}, 1, 5},  // Escape does not undo Alt+Enter's switch
    };
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        Hold(step.keys);
        EXPECT_EQ(session.Fullscreen(), step.fullscreen);
        // Each switch closes the video once and opens it once, so the two counts stay equal; a
        // difference would mean a screen left closed or opened twice.
        EXPECT_EQ(running->videoCloses, step.switches);
        EXPECT_EQ(running->videoOpens, step.switches);
    }
}

}  // namespace

namespace {

// Left Ctrl down, 6 down, Ctrl up, 6 up: slot 6 and no coin for player 2, whichever key goes
// up first; the digit counts for the game again from its next press.
TEST_F(InputUpdate, ADigitPressedWithLeftCtrlStaysOutOfTheGameUntilReleased) {
    constexpr uint8_t DIK_6 = 0x07;
    // The coin is active low on bit 5, so 0xFF less 0x20 gives 0xDF.
    const uint8_t idle4 = 0xFF, coin2 = 0xDF;  // port 4 with Player 2 Coin pressed
    Hold({DIK_LCONTROL});
    Hold({DIK_LCONTROL, DIK_6});
    EXPECT_EQ(session.StateSlot(), 5 + 1);
    Hold({DIK_6});
    EXPECT_EQ(state.ports[4], idle4) << "Ctrl let go first: the 6 is still the hotkeys'";
    // The update that sees the digit up is what gives it back to the game. Without it the next
    // Hold would continue the press that the hotkey took.
    Hold({});
    Hold({DIK_6});
    EXPECT_EQ(state.ports[4], coin2) << "a new press is the game's";
}

// Hotkeys bound elsewhere: a pad's button pauses (once per press), Left Ctrl with a key is a
// hotkey of its own that the key alone then does not make, and a hotkey bound to nothing does
// nothing.
TEST_F(InputUpdate, RemappedHotkeysTakeJoystickButtonsAndModifiers) {
    PlaySettings& play = session.Play();
    // A binding is a control and the modifier it needs, 0 for none. Joysticks and buttons count
    // from 1 here, so joystick 1 button 3 is joysticks[0] and buttons[2] in the state below.
    play.Binding(Hotkey::Pause) = {ControlCode::Button(1, 3), 0};
    play.Binding(Hotkey::Reset) = {ControlCode::Key(DIK_F3), DIK_LCONTROL};
    play.Binding(Hotkey::ShowFps) = {};
    static int pad;  // any non-null device
    state.joystickCount = 1;
    state.joysticks[0].device = &pad;
    auto button = [&](bool down) { state.joysticks[0].state.buttons[2] = down ? 0x80 : 0; };
    button(true);
    Hold({});
    EXPECT_EQ(machine.paused, 1);
    Hold({});
    EXPECT_EQ(machine.paused, 1) << "held: no second press";
    button(false);
    Hold({});
    button(true);
    Hold({});
    EXPECT_EQ(machine.paused, 0);
    Hold({DIK_PAUSE});
    EXPECT_EQ(machine.paused, 0) << "the Pause key is no hotkey now";

    // F3 alone must not reset now. The update after it releases F3, so that the chord with left
    // Ctrl brings a fresh edge.
    Hold({DIK_F3});
    EXPECT_EQ(machine.resets, 0);
    Hold({DIK_LCONTROL});
    Hold({DIK_LCONTROL, DIK_F3});
    EXPECT_EQ(machine.resets, 1);
    EXPECT_EQ(Message(), "Reset");
    Hold({DIK_F9});
    EXPECT_FALSE(session.ShowFps());
    // The fake device is taken back before TearDown destroys the input state, so that nothing
    // there meets a pointer to a plain int.
    state.joysticks[0].device = nullptr;
    state.joystickCount = 0;
}

}  // namespace

namespace {

// Turbo: while its control is held the button is pressed and released at the rate, counted in
// frames from the first one held (at 60 frames a second: 10 presses, 3 frames down and 3 up).
TEST_F(InputUpdate, TurboFiresItsButtonAtItsRateWhileHeld) {
    // There is one code per table entry, by the same position, and 0 means no turbo; the list must
    // be as long as the table.
    state.turbo.codes.assign(table.entries.size(), 0);
    state.turbo.codes[P1Button1] = DIK_Q;
    // Q stays down through all the frames, so the changes in the string come from the turbo alone.
    // The button is active low: a cleared bit 0 is a press and gives X.
    auto pattern = [&](int frames) {
        std::string shown;
        for (int f = 0; f < frames; ++f) {
            Hold({DIK_Q});
            shown += (state.ports[0] & 0x01) ? '-' : 'X';
        }
        return shown;
    };
    EXPECT_EQ(pattern(12), "XXX---XXX---");
    Hold({});
    EXPECT_EQ(state.ports[0], 0xFF);
    EXPECT_EQ(pattern(2), "XX") << "a new hold presses at once";
    Hold({});
    // At the highest rate a press lasts one frame and the pause one frame, the shortest cycle that
    // updates once a frame can show.
    state.turbo.rate = TurboSettings::RATE_MAX;
    EXPECT_EQ(pattern(6), "X-X-X-");
    // Z still presses the button as ever.
    Hold({DIK_Z});
    EXPECT_EQ(state.ports[0], 0xFE);
}

// CFG/<romset>.turbo: written as read back; a line that cannot be used is passed over with a
// console line, and a missing file means no turbo.
TEST_F(InputUpdate, TheTurboFileKeepsTheControlsAndTheRate) {
    romSet.shortName = "turbotest";
    state.romSet = &romSet;
    // A missing file gives false but still leaves usable settings: the default rate and one code
    // for each entry.
    EXPECT_FALSE(ReadTurbo(&state));
    EXPECT_EQ(state.turbo.rate, TurboSettings::RATE_DEFAULT);
    ASSERT_EQ(state.turbo.codes.size(), table.entries.size());
    state.turbo.rate = 15;
    state.turbo.codes[P1Button1] = ControlCode::Button(1, 3).value;
    ASSERT_TRUE(WriteTurbo(&state));
    // Cleared so that the values checked next can only have come from the file; the code list is
    // empty too and has to be sized again by the read.
    state.turbo = {};
    ASSERT_TRUE(ReadTurbo(&state));
    EXPECT_EQ(state.turbo.rate, 15);
    EXPECT_EQ(state.turbo.codes[P1Button1], ControlCode::Button(1, 3).value);

    std::ofstream("CFG/turbotest.turbo") << "rate 99\n# fine\n\n5 0x2D\n400 16\nbutton four\n7 8 9\n";
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ReadTurbo(&state));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The file replaces the settings as a whole: the rate of 15 and the button's code from the
    // read before do not linger where the file gives nothing usable.
    EXPECT_EQ(state.turbo.rate, TurboSettings::RATE_DEFAULT);
    EXPECT_EQ(state.turbo.codes[5], 0x2Du);
    EXPECT_EQ(state.turbo.codes[P1Button1], 0u);
    for (int line : {1, 5, 6, 7})
        EXPECT_NE(err.find("CFG/turbotest.turbo line " + std::to_string(line) + " cannot be used"),
                  std::string::npos)
            << err;
}

}  // namespace
