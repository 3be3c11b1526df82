#!/usr/bin/env python3
"""End-to-end checks of ROM loading and state files through the program's command line.

Usage: test_files.py <velkor binary> <build dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

VELKOR = os.path.abspath(sys.argv[1])

# The board's state chunks in registration order, with their sizes.
CHUNKS = [("RAM", 0x800000), ("FRAMEBUF", 0x800000), ("TEXTURE", 0x800000), ("SYSREGS", 0x5000),
          ("VIDEOREGS", 0x200), ("BACKRAM", 0x10000), ("TIMCNT", 16), ("BANK", 1), ("SE3208", 56),
          ("SOUNDREGS", 0x800)]

passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAIL:", what)


def run(folder, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy",
               XDG_RUNTIME_DIR=folder)
    proc = subprocess.run([VELKOR, "--headless", *args], cwd=folder, env=env, capture_output=True,
                          text=True, timeout=120)
    return proc.returncode, proc.stderr


def loader_lines(text):
    return [l for l in text.splitlines() if l.startswith(("Unable to load.", "There are missing"))]


def bios_folder(folder, path="ROMS/velkorbios/mx27l1000.u14"):
    full = os.path.join(folder, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(bytes(0x20000))


def test_missing_crysking(folder):
    code, err = run(folder, "--frames", "1", "crysking")
    check(code == 1, "missing files: exit status %d, want 1" % code)
    check(loader_lines(err) == [
        "Unable to load. FileName: mx27l1000.u14 Size: 131072 CRC: BEFF39A9",
        "Unable to load. FileName: bcsv0004f01.u1 Size: 16777216 CRC: 8FEFF120",
        "Unable to load. FileName: bcsv0004f02.u2 Size: 16777216 CRC: E799845",
        "Unable to load. FileName: bcsv0004f03.u3 Size: 16777216 CRC: 659E2D17",
        "There are missing files. Load aborted",
    ], "missing files: console was %r" % err)


def test_state_file(folder):
    bios_folder(folder)
    code, err = run(folder, "--frames", "2", "--exit-save-slot", "4", "velkorbios")
    check(code == 0, "save run: exit status %d (%s)" % (code, err))
    path = os.path.join(folder, "STATES", "velkorbios4.sta")
    check(os.path.isfile(path), "save run: no STATES/velkorbios4.sta")
    if not os.path.isfile(path):
        return
    # Beside the state, the picture of its screen.
    check(not [n for n in os.listdir(os.path.dirname(path)) if n not in ("velkorbios4.sta", "velkorbios4.png")],
          "save run: stray files in STATES: %r" % os.listdir(os.path.dirname(path)))
    with zipfile.ZipFile(path) as z:
        check(z.testzip() is None, "state archive has a damaged entry")
        check(z.comment == b"", "state archive has a comment")
        infos = z.infolist()
        names = [i.filename for i in infos]
        check(names == [n for n, _ in CHUNKS], "entries not in registration order: %r" % names)
        sizes = dict(CHUNKS)
        for i in infos:
            check(i.file_size == sizes.get(i.filename), "%s: size %d" % (i.filename, i.file_size))
            check(i.compress_type == zipfile.ZIP_DEFLATED, "%s: not deflated" % i.filename)
            check(i.extra == b"" and i.comment == b"", "%s: extra field or comment" % i.filename)
            check(i.date_time[3:] == (0, 0, 0) and i.external_attr == 0 and i.internal_attr == 0,
                  "%s: time or attributes not zero" % i.filename)
    if shutil.which("unzip"):
        proc = subprocess.run(["unzip", "-l", path], capture_output=True, text=True)
        check(proc.returncode == 0 or (not names and proc.returncode == 1),
              "unzip -l failed: %s" % proc.stderr)
        listed = [l.split()[-1] for l in proc.stdout.splitlines()[3:-2]] if names else []
        check(listed == names, "unzip -l lists %r, zipfile %r" % (listed, names))

    # The saved slot loads back before frame 1; a damaged slot file changes nothing and
    # crashes nothing.
    code, err = run(folder, "--frames", "1", "--load-slot", "4", "velkorbios")
    check(code == 0, "load run: exit status %d (%s)" % (code, err))
    # A slot holding only the SRAM chunk, under a name in other letter case: the state saved at
    # the end of a run that loaded it carries those bytes.
    pattern = bytes((i * 13 + 5) & 0xFF for i in range(0x10000))
    with zipfile.ZipFile(os.path.join(folder, "STATES", "velkorbios8.sta"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("backram", pattern)
        z.writestr("NOSUCHCHUNK", b"x" * 10)
    code, err = run(folder, "--frames", "1", "--load-slot", "8", "--exit-save-slot", "9", "velkorbios")
    check(code == 0, "load and save run: exit status %d (%s)" % (code, err))
    with zipfile.ZipFile(os.path.join(folder, "STATES", "velkorbios9.sta")) as z:
        check(z.read("BACKRAM") == pattern, "--load-slot 8 did not restore the SRAM chunk")
    with open(os.path.join(folder, "STATES", "velkorbios5.sta"), "wb") as f:
        f.write(b"PK\x05\x06" + bytes(18) + b"garbage" * 50)
    code, err = run(folder, "--frames", "1", "--load-slot", "5", "velkorbios")
    check(code == 0, "damaged slot: exit status %d (%s)" % (code, err))



def test_nvram_kept_between_runs(folder):
    bios_folder(folder)
    code, err = run(folder, "--frames", "1", "velkorbios")
    check(code == 0, "first run: exit status %d (%s)" % (code, err))
    nvram = os.path.join(folder, "NVDATA", "velkorbios.DAT")
    check(os.path.isfile(nvram), "first run wrote no NVDATA/velkorbios.DAT")
    if not os.path.isfile(nvram):
        return
    with zipfile.ZipFile(nvram) as z:
        check([(i.filename, i.file_size) for i in z.infolist()] == [("SRAM", 65536)],
              "NVRAM archive entries %r" % z.namelist())
    # Put a pattern in the file, as a previous run would have left it; the next run reads it
    # before its first frame (its state at exit shows it in the SRAM chunk) and writes it back.
    pattern = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(65536))
    with zipfile.ZipFile(nvram, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("sram", pattern)
    code, err = run(folder, "--frames", "1", "--exit-save-slot", "6", "velkorbios")
    check(code == 0, "second run: exit status %d (%s)" % (code, err))
    with zipfile.ZipFile(os.path.join(folder, "STATES", "velkorbios6.sta")) as z:
        check(z.read("BACKRAM") == pattern, "second run did not start with the NVRAM contents")
    with zipfile.ZipFile(nvram) as z:
        check(z.namelist() == ["SRAM"] and z.read("SRAM") == pattern, "NVRAM not written back")
    check(os.listdir(os.path.dirname(nvram)) == ["velkorbios.DAT"], "stray files in NVDATA")


def test_letter_case_of_folders(folder):
    bios_folder(folder, "roms/VelkorBios/MX27L1000.U14")
    code, err = run(folder, "--frames", "1", "velkorbios")
    check(code == 0 and not loader_lines(err), "re-cased folders: exit %d, %r" % (code, err))


def main():
    for test in (test_missing_crysking, test_state_file, test_nvram_kept_between_runs,
                 test_letter_case_of_folders):
        folder = tempfile.mkdtemp(prefix="velkor_files_e2e_")
        try:
            test(folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
