// The settings of the Options dialog, one row each: add a row here to add a setting.
#include <cstdio>

#include "app/app.h"
#include "app/options_dialog.h"
#include "core/rom_set.h"
#include "platform/settings.h"
#include "platform/settings_keys.h"
#include "session/session.h"

namespace {

using Kind = OptionRow::Kind;

// Sets the fields common to all kinds. Whatever the helpers below do not set keeps the default of
// OptionRow.
OptionRow Row(const QString& page, const QString& label, Kind kind) {
    OptionRow row;
    row.page = page;
    row.label = label;
    row.kind = kind;
    return row;
}

// Wraps a typed getter and setter in QVariant, so that rows of different types share one
// interface. The wrappers hold copies of both functions, because the row outlives these
// parameters.
OptionRow Check(const QString& page, const QString& label, std::function<bool()> get,
                std::function<void(bool)> set) {
    OptionRow row = Row(page, label, Kind::Check);
    row.get = [get] { return QVariant(get()); };
    row.set = [set](const QVariant& v) { set(v.toBool()); };
    return row;
}

// The int of each pair is the value that get returns and set receives, not its position in the
// list: for frame skip, Automatic is first but stands for -1.
OptionRow Choice(const QString& page, const QString& label, std::vector<std::pair<QString, int>> choices,
                 std::function<int()> get, std::function<void(int)> set) {
    OptionRow row = Row(page, label, Kind::Choice);
    row.choices = std::move(choices);
    row.get = [get] { return QVariant(get()); };
    row.set = [set](const QVariant& v) { set(v.toInt()); };
    return row;
}

// The limits and the suffix only travel with the row. The setter passes on the number it is given
// without clamping it, so whoever edits the row has to keep to the range.
OptionRow Number(const QString& page, const QString& label, int minimum, int maximum, const QString& suffix,
                 std::function<int()> get, std::function<void(int)> set) {
    OptionRow row = Row(page, label, Kind::Number);
    row.minimum = minimum;
    row.maximum = maximum;
    row.suffix = suffix;
    row.get = [get] { return QVariant(get()); };
    row.set = [set](const QVariant& v) { set(v.toInt()); };
    return row;
}

// Dir1..Dir9 of [RomDirs] live in the file only: every load reads them (session/rom_folders.h).
OptionRow RomFolder(const std::string& file, int index) {
    OptionRow row = Row("ROM Folders", QString("Folder %1").arg(index), Kind::Folder);
    // The path and the index are captured by value, since both parameters are gone when the row is
    // used. Each call reads the setting from the file again.
    row.get = [file, index] {
        return QVariant(QString::fromStdString(GetSettingText(file, settings::ROM_DIR, index)));
    };
    // The new folder goes straight to the file under this row's index, with no copy kept in
    // AppSettings.
    row.set = [file, index](const QVariant& v) {
        WriteSetting(file, settings::ROM_DIR, v.toString().toStdString().c_str(), nullptr, index);
    };
    return row;
}

}  // namespace

// Most getters and setters hold references to the App, its session or its settings, so the rows
// must not be used after those are gone. A getter reads its value when called, not when the row is
// built; which rows exist and what their labels say is fixed here, so a change of romset needs a
// new list.
std::vector<OptionRow> OptionRows(App& app) {
    Session& session = *app.session;
    AppSettings& settings = app.settings;
    std::vector<OptionRow> rows;

    // First, so that the rows after it set the running romset's own values when it is checked.
    if (const RomSet* set = session.LoadedMachine() ? session.CurrentRomSet() : nullptr) {
        // The row exists only while a machine is loaded and its romset is known. The name and path
        // in the label are those of this moment, while the check mark is read from the session
        // when asked for.
        rows.push_back(Check(
            "General",
            QString("%1 keeps its own video, frame skip, speed and rewind settings (%2); unchecked, the "
                    "global ones apply")
                .arg(set->shortName, QString::fromStdString(session.OwnSettingsPath())),
            [&] { return session.OwnSettings(); }, [&](bool on) { session.SetOwnSettings(on); }));
    }

    rows.push_back(Check(
        "General", "Pause while the window is in the background", [&] { return settings.pauseInBackground; },
        [&](bool on) { settings.pauseInBackground = on; }));
    rows.push_back(Check(
        "General", "Resume: keep the game at exit and go on from there at its next start",
        [&] { return settings.resume; }, [&](bool on) { settings.resume = on; }));
    // Automatic is stored as -1, since 0 already means that no frame is skipped. With 0 to 9 the
    // list has eleven entries.
    std::vector<std::pair<QString, int>> skips{{"Automatic", -1}};
    for (int n = 0; n <= 9; ++n) skips.emplace_back(QString::number(n), n);
    rows.push_back(Choice(
        "General", "Frame skip", skips, [&] { return session.Frameskip(); },
        [&](int n) { session.SetFrameskip(n); }));

    // The value is read through the App but written to the stored setting, so the setter by itself
    // does not resize the window.
    rows.push_back(Choice(
        "Video", "Window scale", {{"1x", 1}, {"2x", 2}, {"3x", 3}, {"4x", 4}},
        [&] { return app.WindowScale(); }, [&](int n) { settings.windowScale = n; }));
    // A bool offered as two named choices: 1 is Stretch, and any other value keeps 4:3.
    rows.push_back(Choice(
        "Video", "Aspect", {{"Keep 4:3", 0}, {"Stretch", 1}},
        [&] { return settings.picture.stretch ? 1 : 0; }, [&](int n) { settings.picture.stretch = n == 1; }));
    rows.push_back(Check(
        "Video", "Integer scaling (whole multiples of the picture only)",
        [&] { return settings.picture.integerScale; }, [&](bool on) { settings.picture.integerScale = on; }));
    // The filter travels as an int and is cast back unchecked, so each choice has to be a
    // PictureFilter value. A new filter needs an entry here before it can be chosen.
    rows.push_back(Choice(
        "Video", "Filter",
        {{"Sharp", static_cast<int>(PictureFilter::Sharp)},
         {"Smooth", static_cast<int>(PictureFilter::Smooth)},
         {"Scanlines", static_cast<int>(PictureFilter::Scanlines)},
         {"CRT (aperture grille)", static_cast<int>(PictureFilter::Crt)}},
        [&] { return static_cast<int>(settings.picture.filter); },
        [&](int n) { settings.picture.filter = static_cast<PictureFilter>(n); }));
    // Bloom is a setting of its own and keeps its value whichever filter is chosen.
    rows.push_back(Check(
        "Video", "CRT bloom (bright lines glow into the dark rows)", [&] { return settings.picture.bloom; },
        [&](bool on) { settings.picture.bloom = on; }));
    // The largest picture in full screen.
    rows.push_back(Choice(
        "Video", "Fullscreen resolution",
        {{"Screen size", Session::FULL_MODE_SCREEN},
         {"640x480", 0},
         {"800x600", 1},
         {"1024x768", 2},
         {"1280x1024", 3}},
        [&] { return session.FullMode(); }, [&](int n) { session.SetFullMode(n); }));

    // Sound is switched through the session's own functions, unlike the volume and latency below,
    // which are plain fields of its play settings.
    rows.push_back(Check(
        "Audio", "Enable sound", [&] { return session.SoundEnabled(); },
        [&](bool on) { session.SetSoundEnabled(on); }));
    // What is played; recordings keep the whole mix.
    PlaySettings& play = session.Play();
    // play refers to the session's own settings, so the setters here and on the Play page change
    // them in place.
    rows.push_back(Number(
        "Audio", "Volume", 0, 100, " %", [&] { return play.volume; }, [&](int n) { play.volume = n; }));
    // Sound written ahead of the card: fewer frames follow the picture more closely, more
    // stand longer stalls of the machine running the emulator.
    rows.push_back(Number(
        "Audio", "Latency", AUDIO_LATENCY_MIN, AUDIO_LATENCY_MAX, " frames",
        [&] { return play.audioLatency; }, [&](int n) { play.audioLatency = n; }));

    // A limit of 0 means none and is labelled so; a limit of 4, for instance, would read 4x. The
    // choices follow the order of FAST_FORWARD_LIMITS.
    std::vector<std::pair<QString, int>> limits;
    for (int32_t limit : FAST_FORWARD_LIMITS)
        limits.emplace_back(limit ? QString("%1x").arg(limit) : QString("None"), limit);
    rows.push_back(Choice(
        "Play", "Fast-forward speed limit", limits, [&] { return play.fastForwardLimit; },
        [&](int n) { play.fastForwardLimit = n; }));
    // The picture shown as it will be that many frames on, the emulation itself untouched.
    rows.push_back(Number(
        "Play", "Run-ahead", 0, RUN_AHEAD_MAX, " frames", [&] { return play.runAhead; },
        [&](int n) { play.runAhead = n; }));
    // The switch and the memory size are separate values, so turning rewind off does not lose the
    // size chosen.
    rows.push_back(Check(
        "Play", "Rewind", [&] { return play.rewindEnabled; }, [&](bool on) { play.rewindEnabled = on; }));
    rows.push_back(Number(
        "Play", "Rewind memory", REWIND_MEGABYTES_MIN, REWIND_MEGABYTES_MAX, " MB",
        [&] { return play.rewindMegabytes; }, [&](int n) { play.rewindMegabytes = n; }));

    // ROMS is always searched first, then these.
    for (int i = 1; i <= settings::ROM_DIR.count; ++i) rows.push_back(RomFolder(session.SettingsFile(), i));
    // The folder rows, numbered from 1, hold copies of the settings path and their index, so they
    // do not refer to the session as the rows before them do.
    return rows;
}
