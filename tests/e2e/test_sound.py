#!/usr/bin/env python3
"""The program's --record-audio output: one WAV frame of 744 stereo samples per emulated
frame, with a header that is right at exit, when the run is cut short and when the disk fills
(the run then ends with status 1 after a line); the mix is recorded whether the sound is on or
off."""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from common import BIOS_CRC, build_dir, fixed_clock_env, with_crc  # noqa: E402

SAMPLES_PER_FRAME = 744


def make_bios_folder(root):
    folder = os.path.join(root, "ROMS", "velkorbios")
    os.makedirs(folder)
    with open(os.path.join(folder, "mx27l1000.u14"), "wb") as f:
        f.write(with_crc(bytes(128 * 1024 - 4), BIOS_CRC))


def check_wav(path, frames=None):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 2, w.getnchannels()
        assert w.getsampwidth() == 2, w.getsampwidth()
        assert w.getframerate() == 44100, w.getframerate()
        n = w.getnframes()
        data = w.readframes(n)
    assert len(data) == n * 4, (len(data), n)
    # The data chunk size and the RIFF size agree with the file.
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        header = f.read(44)
    riff = int.from_bytes(header[4:8], "little")
    data_bytes = int.from_bytes(header[40:44], "little")
    assert riff == 36 + data_bytes, (riff, data_bytes)
    assert size >= 44 + data_bytes, (size, data_bytes)
    if frames is not None:
        assert n == frames * SAMPLES_PER_FRAME, (n, frames)
    return n


def main():
    velkor = os.path.abspath(sys.argv[1])
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as root:
        make_bios_folder(root)
        for frames in (1, 30):
            out = os.path.join(root, "out%d.wav" % frames)
            r = subprocess.run([velkor, "--headless", "--unthrottled", "--frames", str(frames),
                                "--record-audio", out, "velkorbios"],
                               cwd=root, env=env, capture_output=True, timeout=120)
            assert r.returncode == 0, (r.returncode, r.stderr)
            check_wav(out, frames)

        # Throttled (paced by the dummy driver) and killed mid-run: the file is a whole WAV.
        out = os.path.join(root, "cut.wav")
        p = subprocess.Popen([velkor, "--headless", "--frames", "100000", "--record-audio", out,
                              "velkorbios"], cwd=root, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 60
            while time.time() < deadline:
                time.sleep(0.5)
                if os.path.exists(out) and os.path.getsize(out) > 44 + 20 * SAMPLES_PER_FRAME * 4:
                    break
        finally:
            p.send_signal(signal.SIGKILL)
            p.wait()
        n = check_wav(out)
        assert n > 0 and n % SAMPLES_PER_FRAME == 0, n

        # A recording that cannot be opened is reported and the run goes on.
        r = subprocess.run([velkor, "--headless", "--unthrottled", "--frames", "2",
                            "--record-audio", os.path.join(root, "missing", "x.wav"), "velkorbios"],
                           cwd=root, env=env, capture_output=True, timeout=120)
        assert r.returncode == 0, (r.returncode, r.stderr)
        assert b"Unable to write the audio recording" in r.stderr, r.stderr

        # A recording that cannot be written: a line saying why, status 1, the run's other
        # writes done. /dev/full takes no header; a disk that fills (a file size limit stands
        # for it) ends the recording after its last whole frame, which the header counts.
        def full_after(size):
            def limit():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
            return limit
        frame = SAMPLES_PER_FRAME * 4
        for path, reason, limit in (("/dev/full", "No space left on device", None),
                                    (os.path.join(root, "full.wav"), "File too large",
                                     full_after(44 + 20 * frame + 1000))):
            nvram = os.path.join(root, "NVDATA", "velkorbios.DAT")
            if os.path.exists(nvram):
                os.remove(nvram)
            r = subprocess.run([velkor, "--headless", "--unthrottled", "--frames", "60", "--record-audio", path,
                                "velkorbios"], cwd=root, env=env, capture_output=True, timeout=120,
                               preexec_fn=limit)
            line = "Unable to write the audio recording %s: %s" % (path, reason)
            assert (r.returncode, r.stderr.decode().splitlines()) == (1, [line]), (r.returncode, r.stderr)
            assert os.path.isfile(nvram), "no NVRAM after a failed recording into " + path
        assert check_wav(os.path.join(root, "full.wav")) == 20 * SAMPLES_PER_FRAME
        assert os.path.getsize(os.path.join(root, "full.wav")) == 44 + 20 * frame

        # The mix is the machine's: with the sound off the recording is the same, sound and all.
        demo, run_folder = os.path.join(build_dir(), "demo-roms"), os.path.join(root, "demo")
        os.makedirs(run_folder)
        recorded = {}
        for sound in (0, 1):
            with open(os.path.join(run_folder, "Emulator.ini"), "w") as f:
                f.write("[Renderer]\nSound=%d\n" % sound)
            out = os.path.join(root, "sound%d.wav" % sound)
            r = subprocess.run([velkor, "--headless", "--unthrottled", "--frames", "120", "--rom-dir", demo,
                                "--record-audio", out, "velkorbios"], cwd=run_folder,
                               env=dict(env, **fixed_clock_env()), capture_output=True, timeout=120)
            assert r.returncode == 0, (sound, r.returncode, r.stderr)
            check_wav(out, 120)
            recorded[sound] = open(out, "rb").read()
        assert recorded[0] == recorded[1], "the recording with the sound off differs"
        assert recorded[0][44:].count(0) < len(recorded[0]) - 44, "the demo recorded silence"
    print("ok")


if __name__ == "__main__":
    main()
