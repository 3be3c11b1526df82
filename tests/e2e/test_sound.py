#!/usr/bin/env python3
"""The program's --record-audio output: one WAV frame of 744 stereo samples per emulated
frame, with a header that is right at exit and also when the run is cut short."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import wave

SAMPLES_PER_FRAME = 744


def make_bios_folder(root):
    folder = os.path.join(root, "ROMS", "velkorbios")
    os.makedirs(folder)
    with open(os.path.join(folder, "mx27l1000.u14"), "wb") as f:
        f.write(bytes(128 * 1024))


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
    print("ok")


if __name__ == "__main__":
    main()
