// The Options dialog and the window's own settings in Emulator.ini.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/app_settings.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "board/board_romsets.h"
#include "platform/settings.h"
#include "session/session.h"
#include "tests/qt_application.h"
#include "tests/session/session_fixture.h"

namespace {

// Returns the whole file as one string, or an empty string if it cannot be opened.
std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Members are built in order and destroyed in reverse, so the temporary folder is there before the
// App and outlasts it; the relative name Emulator.ini depends on that. The App is also built
// before SetUp makes sure of a QApplication, so its constructor must not create widgets.
class Options : public ::testing::Test {
protected:
    InTempFolder folder;
    App app;

    void SetUp() override {
        EnsureQApplication();
        StartupRegistrations();
        // A window session (the window is never shown here): it keeps its settings.
        app.window = std::make_unique<MainWindow>(&app);
        BuildMainMenu(app.window.get(), &app);
    }
    // Finds a row's editor by its label, so changing a label in the dialog breaks the lookups
    // here. T is QWidget where only the generic "value" property is used, which spares the test
    // from knowing the editor's class.
    template <typename T>
    T* Editor(OptionsDialog& dialog, const char* label) {
        auto* editor = dynamic_cast<T*>(dialog.Editor(label));
        EXPECT_NE(editor, nullptr) << label;
        return editor;
    }
    // findText gives -1 for an unknown text, and setting that index would clear the box. The
    // assertion leaves only this function, not the calling test.
    static void Choose(QComboBox* box, const char* text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text;
        box->setCurrentIndex(index);
    }
};

TEST_F(Options, TheDialogShowsTheSettingsAndOkAppliesAndKeepsThem) {
    std::ofstream("Emulator.ini") << "; mine\n[RomDirs]\nDir2=/media/roms ; keep\n[Other]\nx=1\n";
    // These values are set before the dialog is built, so that its editors open with them.
    app.session->SetFrameskip(3);
    app.settings.windowScale = 3;
    app.settings.picture.filter = PictureFilter::Smooth;
    OptionsDialog dialog(OptionRows(app), app.window.get());

    QStringList pages;
    for (int i = 0; i < dialog.Pages()->count(); ++i) pages << dialog.Pages()->tabText(i);
    EXPECT_EQ(pages, (QStringList{"General", "Video", "Audio", "Play", "ROM Folders"}));
    EXPECT_EQ(Editor<QComboBox>(dialog, "Frame skip")->currentText(), "3");
    EXPECT_EQ(Editor<QComboBox>(dialog, "Window scale")->currentText(), "3x");
    EXPECT_EQ(Editor<QComboBox>(dialog, "Filter")->currentText(), "Smooth");
    EXPECT_EQ(Editor<QComboBox>(dialog, "Aspect")->currentText(), "Keep 4:3");
    EXPECT_EQ(Editor<QComboBox>(dialog, "Fullscreen resolution")->currentText(), "Screen size");
    EXPECT_TRUE(Editor<QCheckBox>(dialog, "Enable sound")->isChecked());
    // The "; keep" belongs to the value: a semicolon after text does not start a comment here.
    // Folder 3 has no key in the file and shows empty.
    EXPECT_EQ(Editor<QLineEdit>(dialog, "Folder 2")->text(), "/media/roms ; keep");
    EXPECT_EQ(Editor<QLineEdit>(dialog, "Folder 3")->text(), "");

    Choose(Editor<QComboBox>(dialog, "Frame skip"), "Automatic");
    Choose(Editor<QComboBox>(dialog, "Window scale"), "1x");
    Choose(Editor<QComboBox>(dialog, "Aspect"), "Stretch");
    Choose(Editor<QComboBox>(dialog, "Filter"), "Sharp");
    Choose(Editor<QComboBox>(dialog, "Fullscreen resolution"), "1024x768");
    Editor<QCheckBox>(dialog, "Integer scaling (whole multiples of the picture only)")->setChecked(true);
    Editor<QCheckBox>(dialog, "Pause while the window is in the background")->setChecked(true);
    Editor<QCheckBox>(dialog, "Enable sound")->setChecked(false);
    // The blanks around the path are trimmed, as the Dir3 line checked below shows.
    Editor<QLineEdit>(dialog, "Folder 3")->setText(" /srv/games ");
    dialog.Apply();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Second half of pressing OK: Apply hands the edited values over, then the App is told that
    // its settings changed. The checks on session, menu and file come after both.
    app.SettingsChanged();

    // "Automatic" is stored as -1, the other choices as their number.
    EXPECT_EQ(app.session->Frameskip(), -1);
    EXPECT_EQ(app.settings.windowScale, 1);
    EXPECT_TRUE(app.settings.picture.stretch);
    EXPECT_NE(app.settings.picture.filter, PictureFilter::Smooth);
    EXPECT_TRUE(app.settings.picture.integerScale);
    EXPECT_TRUE(app.settings.pauseInBackground);
    EXPECT_EQ(app.session->FullMode(), 2);
    EXPECT_EQ(app.session->SoundEnabled(), 0);
    EXPECT_FALSE(MenuItemChecked(app.window.get(), ID_ENABLE_SOUND)) << "the menu follows";
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_RESOLUTION_1024));
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_WINDOW_SCALE_1));

    // Kept in the file at once: the user's lines as they were, our keys in a section of our own.
    const std::string text = ReadText("Emulator.ini");
    // rfind with position 0 can only match at the start, so this is a "begins with" check and
    // leaves whatever follows open. Dir3 must land right after Dir2 inside the existing section,
    // not at the end of the file.
    EXPECT_EQ(text.rfind("; mine\n[RomDirs]\nDir2=/media/roms ; keep\nDir3=/srv/games\n[Other]\nx=1\n", 0),
              0u)
        << text;
    // The fallback passed to each read differs from the expected value, so a key that was not
    // written fails the check.
    EXPECT_EQ(GetProfileInt("Renderer", "Sound", 1), 0);
    EXPECT_EQ(GetProfileInt("Renderer", "FullMode", 0), 2);
    EXPECT_EQ(GetProfileString("Emulator", "Aspect", ""), "stretch");
    EXPECT_EQ(GetProfileString("Emulator", "Filter", ""), "sharp");
    EXPECT_EQ(GetProfileInt("Emulator", "IntegerScaling", 0), 1);
    EXPECT_EQ(GetProfileInt("Emulator", "PauseInBackground", 0), 1);
    EXPECT_EQ(GetProfileInt("Emulator", "WindowScale", 0), 1);
}

TEST_F(Options, ThePlaySettingsAreShownAppliedAndKeptInTheEmulatorSection) {
    std::ofstream("Emulator.ini") << "[Emulator]\nVolume=70\nAudioLatency=9\n";  // past the most: 2
    // The file is written after the App exists, so the session has to be told to read it.
    app.session->ReadSettings(false);
    OptionsDialog dialog(OptionRows(app), app.window.get());
    EXPECT_EQ(Editor<QWidget>(dialog, "Volume")->property("value").toInt(), 70);
    EXPECT_EQ(Editor<QWidget>(dialog, "Latency")->property("value").toInt(), 2);
    // Run-ahead, the speed limit and the two rewind settings have no key in the file, so these are
    // their defaults.
    EXPECT_EQ(Editor<QWidget>(dialog, "Run-ahead")->property("value").toInt(), 0);
    EXPECT_EQ(Editor<QComboBox>(dialog, "Fast-forward speed limit")->currentText(), "4x");
    EXPECT_TRUE(Editor<QCheckBox>(dialog, "Rewind")->isChecked());
    EXPECT_EQ(Editor<QWidget>(dialog, "Rewind memory")->property("value").toInt(), 256);
    QStringList limits;
    auto* limit = Editor<QComboBox>(dialog, "Fast-forward speed limit");
    for (int i = 0; i < limit->count(); ++i) limits << limit->itemText(i);
    EXPECT_EQ(limits, (QStringList{"2x", "3x", "4x", "8x", "None"}));

    Editor<QWidget>(dialog, "Volume")->setProperty("value", 35);
    Editor<QWidget>(dialog, "Latency")->setProperty("value", 1);
    Editor<QWidget>(dialog, "Run-ahead")->setProperty("value", 2);
    // "None" is stored as 0, not as a speed.
    Choose(limit, "None");
    Editor<QCheckBox>(dialog, "Rewind")->setChecked(false);
    Editor<QWidget>(dialog, "Rewind memory")->setProperty("value", 1);  // below the least: 64
    dialog.Apply();
    app.SettingsChanged();
    const PlaySettings& play = app.session->Play();
    EXPECT_EQ(play.volume, 35);
    EXPECT_EQ(play.audioLatency, 1);
    EXPECT_EQ(play.runAhead, 2);
    EXPECT_EQ(play.fastForwardLimit, 0);
    EXPECT_FALSE(play.rewindEnabled);
    // The editor raised the 1 to its minimum, and 64 is also what reaches the file.
    EXPECT_EQ(play.rewindMegabytes, 64);
    EXPECT_EQ(GetProfileInt("Emulator", "Volume", 0), 35);
    EXPECT_EQ(GetProfileInt("Emulator", "AudioLatency", 0), 1);
    EXPECT_EQ(GetProfileInt("Emulator", "RunAhead", 0), 2);
    // Read with 4 and, for Rewind below, 1 as fallbacks, since the expected 0 could otherwise come
    // from a missing key.
    EXPECT_EQ(GetProfileInt("Emulator", "FastForwardLimit", 4), 0);
    EXPECT_EQ(GetProfileInt("Emulator", "Rewind", 1), 0);
    EXPECT_EQ(GetProfileInt("Emulator", "RewindMemory", 0), 64);
    // The hotkeys, never changed, are not written.
    EXPECT_EQ(ReadText("Emulator.ini").find("FastForwardKey"), std::string::npos);
}

TEST_F(Options, CancelChangesNothing) {
    OptionsDialog dialog(OptionRows(app), app.window.get());
    Choose(Editor<QComboBox>(dialog, "Filter"), "Smooth");
    Editor<QLineEdit>(dialog, "Folder 1")->setText("/elsewhere");
    // Rejecting drops the edits with the dialog. The file check also shows that building the
    // window and menu in SetUp writes no Emulator.ini.
    dialog.reject();
    EXPECT_NE(app.settings.picture.filter, PictureFilter::Smooth);
    EXPECT_FALSE(std::ifstream("Emulator.ini").good());
}

// A setting is one row: its page is made for it, and only a changed value is applied.
TEST_F(Options, ARowIsAllASettingNeeds) {
    int value = 5, applied = 0;
    OptionRow row;
    row.page = "Speed";
    row.label = "Fast-forward limit";
    row.kind = OptionRow::Kind::Number;
    row.minimum = 2;
    row.maximum = 10;
    row.suffix = "x";
    // Both functions hold references to value and applied, and the row is copied into each dialog,
    // so these locals must outlive the dialogs.
    row.get = [&] { return QVariant(value); };
    row.set = [&](const QVariant& v) {
        value = v.toInt();
        ++applied;
    };
    std::vector<OptionRow> rows = OptionRows(app);
    rows.push_back(row);
    {
        OptionsDialog dialog(rows, nullptr);
        // "Speed" is not one of the built-in pages, so a new tab is added after them.
        EXPECT_EQ(dialog.Pages()->tabText(dialog.Pages()->count() - 1), "Speed");
        dialog.Apply();
        EXPECT_EQ(applied, 0) << "unchanged";
    }
    OptionsDialog dialog(rows, nullptr);
    auto* spin = dialog.Editor("Fast-forward limit");
    ASSERT_NE(spin, nullptr);
    spin->setProperty("value", 40);  // clamped to the range
    dialog.Apply();
    // 40 is held to the maximum of 10, which differs from the 5 read at opening, so the setter
    // runs exactly once.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(value, 10);
}

// What a user may have written there: unusable values read as their defaults.
TEST_F(Options, TheWindowSettingsReadBackAndRefuseWhatTheyCannotUse) {
    AppSettings written;
    written.windowScale = 3;
    written.hasPosition = true;
    // A negative x is a valid place, for example on a screen left of the main one, and must
    // survive the round trip.
    written.position = QPoint(-20, 140);
    written.picture.stretch = true;
    written.picture.integerScale = true;
    written.picture.filter = PictureFilter::Smooth;
    written.pauseInBackground = true;
    for (const char* name : {"evosocc", "crysking", "velkorbios"}) written.AddRecent(name);
    written.AddRecent("evosocc");  // moves up, once
    written.Write(SETTINGS_FILE_NAME);
    AppSettings read;
    read.Read(SETTINGS_FILE_NAME);
    EXPECT_EQ(read.windowScale, 3);
    EXPECT_TRUE(read.hasPosition);
    EXPECT_EQ(read.position, QPoint(-20, 140));
    EXPECT_EQ(read.picture, written.picture);
    EXPECT_TRUE(read.pauseInBackground);
    // The newest comes first. The loop leaves velkorbios, crysking, evosocc; adding evosocc again
    // takes it from the end to the front.
    EXPECT_EQ(read.recent, (std::vector<std::string>{"evosocc", "velkorbios", "crysking"}));

    std::ofstream("Emulator.ini") << "[emulator]\nWindowScale=9\nWindowX=12abc\nWindowY=4\nAspect=wide\n"
                                     "Filter=SMOOTH\nIntegerScaling=2\nRecent1=nosuchset\nRecent2=CRYSKING\n"
                                     "Recent3=crysking\n";
    // The same object is read again on purpose: it still holds scale 3, a position and stretch, so
    // unusable values must reset those rather than leave them.
    read.Read(SETTINGS_FILE_NAME);
    EXPECT_EQ(read.windowScale, 0);
    // WindowX=12abc is not a number, and one bad coordinate discards the pair even though
    // WindowY=4 is fine.
    EXPECT_FALSE(read.hasPosition);
    EXPECT_FALSE(read.picture.stretch);
    // The section name and the filter value match whatever their case.
    EXPECT_EQ(read.picture.filter, PictureFilter::Smooth);
    EXPECT_FALSE(read.picture.integerScale);
    // Recent1 names no known romset and is dropped, CRYSKING is taken as crysking, and Recent3
    // then repeats it.
    EXPECT_EQ(read.recent, (std::vector<std::string>{"crysking"}));

    AppSettings many;
    for (int i = 0; i < 12; ++i) many.AddRecent(i % 2 ? "crysking" : "evosocc");
    // Twelve additions of two alternating names leave two entries, because a repeated name moves
    // up instead of being added.
    EXPECT_EQ(many.recent.size(), 2u);
}

}  // namespace

namespace {

// OK with nothing changed leaves a window sized by hand as it is; a new scale resizes it.
TEST_F(Options, OkWithNothingChangedKeepsAHandSizedWindow) {
    app.settings.windowScale = 2;
    app.SetWindowScale(2);
    // A size that no scale produces, standing for a window dragged by hand. The stored scale stays
    // 2, so applying it again would show as a changed size.
    app.window->resize(777, 555);
    {
        OptionsDialog dialog(OptionRows(app), app.window.get());
        dialog.Apply();
        app.SettingsChanged();
    }
    EXPECT_EQ(app.window->size(), QSize(777, 555));
    // The scale items have consecutive ids, so + 1 is 2x and + 2 is 3x.
    EXPECT_FALSE(MenuItemChecked(app.window.get(), ID_WINDOW_SCALE_1 + 1))
        << "no scale is marked after the hand";
    OptionsDialog dialog(OptionRows(app), app.window.get());
    Choose(Editor<QComboBox>(dialog, "Window scale"), "3x");
    dialog.Apply();
    app.SettingsChanged();
    // 3x gives 960, which is 320 for each step of scale.
    EXPECT_EQ(app.window->size().width(), 960);
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_WINDOW_SCALE_1 + 2));
}

// Two programs in one folder: each writes back only what it changed, so neither undoes the
// other's settings; the recent list's keys past its end are removed rather than left empty.
TEST_F(Options, EachProgramWritesOnlyWhatItChanged) {
    std::ofstream("Emulator.ini")
        << "[Emulator]\nWindowScale=2\nFilter=crt\nRecent1=crysking\nRecent2=evosocc\n"
           "Recent3=nosuchset\n";
    AppSettings first, second;
    // Both read the same file before either writes, so each starts from scale 2 and the crt
    // filter.
    first.Read(SETTINGS_FILE_NAME);
    second.Read(SETTINGS_FILE_NAME);
    first.windowScale = 4;
    ASSERT_TRUE(first.Write(SETTINGS_FILE_NAME));
    second.picture.filter = PictureFilter::Smooth;
    second.recent = {"velkorbios"};
    // This object still holds scale 2. Writing all its values would undo the 4 just stored, so
    // only the filter and the recent list may go out.
    ASSERT_TRUE(second.Write(SETTINGS_FILE_NAME));
    // Here the stale values are the filter and the recent list. Neither changed in this object, so
    // the file keeps the other's, and having nothing to write still counts as success.
    ASSERT_TRUE(first.Write(SETTINGS_FILE_NAME)) << "nothing more to write";
    AppSettings read;
    read.Read(SETTINGS_FILE_NAME);
    EXPECT_EQ(read.windowScale, 4);
    EXPECT_EQ(read.picture.filter, PictureFilter::Smooth);
    EXPECT_EQ(read.recent, std::vector<std::string>{"velkorbios"});
    const std::string text = ReadText("Emulator.ini");
    EXPECT_EQ(text.find("Recent2"), std::string::npos) << text;
    // Recent3 held a name that matches no romset, yet its key has to go along with the rest beyond
    // the new list's single entry.
    EXPECT_EQ(text.find("Recent3"), std::string::npos) << text;
}

}  // namespace
