"""The build installed into a prefix, as a Linux desktop program is: the programs, the libretro
core where Debian's front ends look, a valid desktop entry and AppStream entry, the icon, man
pages that list every option of their programs' --help, and a bash completion that offers the
options, their values and the romset names."""
import atexit
import gzip
import os
import re
import shutil
import subprocess
import tempfile

from common import build_dir, check

PROGRAMS = ("velkor", "velkor-run", "velkor-as", "velkor-dis")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

prefix = tempfile.mkdtemp(prefix="velkor-install-")
atexit.register(shutil.rmtree, prefix, True)
r = subprocess.run(["cmake", "--install", build_dir(), "--prefix", prefix], capture_output=True, text=True)
check(r.returncode == 0, f"cmake --install: {r.stderr}")
# The desktop entry, the icon and the AppStream entry are named by the application's id.
entries = os.listdir(os.path.join(prefix, "share", "applications"))
check(len(entries) == 1 and entries[0].endswith(".desktop"), f"share/applications holds {entries}")
APP_ID = entries[0][:-len(".desktop")]

multiarch = subprocess.run(["gcc", "-print-multiarch"], capture_output=True, text=True).stdout.strip()
expected = [f"bin/{p}" for p in PROGRAMS] + [f"share/man/man1/{p}.1.gz" for p in PROGRAMS] + [
    f"lib/{multiarch}/libretro/velkor_libretro.so",
    "share/libretro/info/velkor_libretro.info",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    "share/bash-completion/completions/velkor",
    "share/bash-completion/completions/velkor-run",
    "share/doc/velkor/README.md",
    "share/doc/velkor/copyright",
] + [f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in (16, 32, 48, 64, 128, 256)]
missing = [path for path in expected if not os.path.isfile(os.path.join(prefix, path))]
check(not missing, f"not installed: {missing}")
for program in PROGRAMS:
    check(os.access(os.path.join(prefix, "bin", program), os.X_OK), f"bin/{program} runs")


def installed(path):
    return os.path.join(prefix, path)


def help_text(program):
    r = subprocess.run([installed("bin/" + program), "--help"], capture_output=True, text=True)
    check(r.returncode == 0, f"{program} --help: status {r.returncode}")
    return r.stdout


# The desktop entry and the AppStream entry pass their validators.
for tool, args in (("desktop-file-validate", [installed(f"share/applications/{APP_ID}.desktop")]),
                   ("appstreamcli", ["validate", "--no-net", "--explain",
                                     installed(f"share/metainfo/{APP_ID}.metainfo.xml")])):
    check(shutil.which(tool), f"{tool} is installed (./test.sh installs it)")
    r = subprocess.run([tool] + args, capture_output=True, text=True)
    check(r.returncode == 0 and "error" not in r.stdout.lower(), f"{tool}: {r.stdout}{r.stderr}")

# Each man page lists every option its program's --help does, and groff finds nothing wrong.
for program in PROGRAMS:
    with gzip.open(installed(f"share/man/man1/{program}.1.gz"), "rt") as f:
        page = f.read()
    text = re.sub(r"\\f[BIR]", "", page).replace("\\-", "-")
    options = re.findall(r"^  (-[^ ,]+)", help_text(program), re.M)
    check(len(options) >= 5, f"{program} --help lists options: {options}")
    for option in options:
        check(re.search(rf"^\.TP\n{re.escape(option)}\b", text, re.M), f"{program}.1 lists {option}")
    if shutil.which("groff"):
        r = subprocess.run(["groff", "-man", "-ww", "-z"], input=page, capture_output=True, text=True)
        check(r.returncode == 0 and not r.stderr, f"groff on {program}.1: {r.stderr}")

# The libretro core's info file names this version.
info = open(installed("share/libretro/info/velkor_libretro.info")).read()
version = subprocess.run([installed("bin/velkor-run"), "--version"], capture_output=True, text=True).stdout
check(re.search(r'^display_version = "' + re.escape(version.split()[-1]) + r'\.\d+"$', info, re.M),
      f"display_version of {version!r}")

# The completion, as bash runs it for the words typed.
check(os.path.isfile(BASH_COMPLETION), "bash-completion is installed (./test.sh installs it)")
work = tempfile.mkdtemp(prefix="velkor-complete-")
atexit.register(shutil.rmtree, work, True)
os.mkdir(os.path.join(work, "romfolder"))
open(os.path.join(work, "keys.txt"), "w").close()


def completions(line):
    program = line.split()[0]
    script = (f"source {BASH_COMPLETION}\nsource {installed('share/bash-completion/completions/' + program)}\n"
              f"COMP_LINE='{installed('bin/')}{line}'; COMP_POINT=${{#COMP_LINE}}\n"
              "read -ra COMP_WORDS <<<\"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
              "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
              "$(complete -p \"${COMP_WORDS[0]##*/}\" | sed 's/.*-F \\([^ ]*\\).*/\\1/') \"${COMP_WORDS[0]}\" "
              "\"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    r = subprocess.run(["bash", "--norc", "-c", script], cwd=work, capture_output=True, text=True)
    check(r.returncode == 0, f"completing {line!r}: {r.stderr}")
    return sorted(w for w in r.stdout.splitlines() if w)


for line, wanted in (("velkor-run --fr", ["--frames"]),
                     ("velkor --he", ["--headless", "--help"]),
                     ("velkor-run cr", ["crysking"]),
                     ("velkor-run ", ["crysking", "evosocc", "velkorbios"]),
                     ("velkor --default-romset e", ["evosocc"]),
                     ("velkor-run --frames ", []),
                     ("velkor-run --trace-frames ", []),
                     ("velkor-run --rom-dir ", ["romfolder"]),
                     ("velkor-run --input k", ["keys.txt"])):
    got = completions(line)
    check(got == wanted, f"completing {line!r}: {got}, want {wanted}")
# The installed programs keep their files in the user's folders, made on first use; paths of
# the command line stay those of the folder it was given in. An Emulator.ini in the current
# folder, or --portable, keeps everything in the current folder as a build's program does.
home = tempfile.mkdtemp(prefix="velkor-home-")
atexit.register(shutil.rmtree, home, True)
config, data = os.path.join(home, "config"), os.path.join(home, "data")
xdg = dict(os.environ, XDG_CONFIG_HOME=config, XDG_DATA_HOME=data, HOME=home)
given = os.path.join(home, "work")
os.mkdir(given)
demo = os.path.relpath(os.path.join(build_dir(), "demo-roms"), given)


def installed_run(args, cwd=given):
    return subprocess.run([installed("bin/velkor-run")] + args, cwd=cwd, env=xdg, capture_output=True, text=True,
                          timeout=120)


r = installed_run(["--print-folders"])
check(r.returncode == 0 and r.stdout.splitlines() == [
    "User folders", f"Settings: {config}/velkor/Emulator.ini"] + [
    f"{name}: {data}/velkor/{name}" for name in ("ROMS", "STATES", "NVDATA", "CFG", "SCREENSHOTS")] + [
    f"ROM folders searched: {data}/velkor/ROMS"], f"--print-folders: {r.returncode} {r.stdout!r} {r.stderr!r}")
r = installed_run(["--print-folders", "--rom-dir", "mine"])
check(r.stdout.splitlines()[-1] == f"ROM folders searched: {data}/velkor/ROMS, {given}/mine",
      f"--print-folders --rom-dir mine: {r.stdout!r}")
r = installed_run(["--frames", "20", "--exit-save-slot", "1", "--screenshot", "shot.png", "--rom-dir", demo,
                   "velkorbios"])
check(r.returncode == 0, f"a run in the user's folders: {r.returncode} {r.stderr!r}")
check(os.listdir(given) == ["shot.png"], f"the current folder holds {os.listdir(given)}")
for path in ("config/velkor/Emulator.ini", "data/velkor/STATES/velkorbios1.sta", "data/velkor/NVDATA/velkorbios.DAT"):
    check(os.path.isfile(os.path.join(home, path)), f"{path} is written")
for args, portable_folder in (([], "with-ini"), (["--portable"], "asked")):
    folder = os.path.join(home, portable_folder)
    os.mkdir(folder)
    if portable_folder == "with-ini":
        open(os.path.join(folder, "Emulator.ini"), "w").close()
    r = installed_run(args + ["--frames", "5", "--rom-dir", demo, "--exit-save-slot", "2", "velkorbios"],
                      cwd=folder)
    check(r.returncode == 0 and os.path.isfile(os.path.join(folder, "STATES", "velkorbios2.sta")),
          f"portable {args}: {r.returncode} {os.listdir(folder)} {r.stderr!r}")
    check(not os.path.exists(os.path.join(data, "velkor", "STATES", "velkorbios2.sta")),
          f"portable {args}: nothing in the user's folders")
# There the demo BIOS built into the programs stands in for a BIOS set that no ROM folder has,
# and starts when no romset is named; a game's missing BIOS is still missing, and a BIOS set
# that is there but too short still fails.
missing_bios = "Unable to load. FileName: mx27l1000.u14 Size: 131072 CRC: BEFF39A9"
r = installed_run(["--frames", "30"])
check(r.returncode == 0 and r.stderr.splitlines() == ["No velkorbios in the ROM folders: the built-in demo BIOS runs"]
      and r.stdout.startswith("velkor-run: 30 frames"), f"the built-in demo: {r.returncode} {r.stdout!r} {r.stderr!r}")
r = installed_run(["--frames", "30", "crysking"])
check(r.returncode == 1 and missing_bios in r.stderr.splitlines(), f"crysking: {r.returncode} {r.stderr!r}")
short = os.path.join(data, "velkor", "ROMS", "VelkorBios")
os.makedirs(short)
with open(os.path.join(short, "mx27l1000.u14"), "wb") as f:
    f.write(bytes(100))
r = installed_run(["--frames", "30"])
check(r.returncode == 1 and r.stderr.splitlines() == [missing_bios, "There are missing files. Load aborted"],
      f"a short BIOS: {r.returncode} {r.stderr!r}")
print("install: ok")
