"""The program's window in a real X server (Xvfb), driven as a user would: xdotool for windows,
XTEST for keys, XGetImage for what is on screen. Plain ctypes, no extra Python packages."""
import contextlib
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import time

import common


def missing():
    """What the window tests need and this machine lacks, or None."""
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            return tool
    for library in ("X11", "Xtst"):
        if not ctypes.util.find_library(library):
            return "lib" + library
    return None


@contextlib.contextmanager
def server(size="1280x1024x24"):
    """An Xvfb display for the length of the block; yields its name (":N")."""
    read_fd, write_fd = os.pipe()
    process = subprocess.Popen([shutil.which("Xvfb"), "-displayfd", str(write_fd), "-screen", "0", size,
                                "-nolisten", "tcp"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write_fd)
    try:
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            common.check(chunk, "Xvfb gave no display number")
            number += chunk
        yield ":" + number.decode().strip()
    finally:
        process.terminate()
        process.wait()
        os.close(read_fd)


@contextlib.contextmanager
def window_manager(display):
    """openbox on the display for the length of the block, as a user's desktop has one (it adds
    the title bars and places the windows); yields None when it is not installed."""
    if not shutil.which("openbox"):
        yield None
        return
    env = dict(os.environ, DISPLAY=display)
    process = subprocess.Popen([shutil.which("openbox"), "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        yield process
    finally:
        process.terminate()
        process.wait()


def geometry(env, window):
    """Where the window's inside is on the screen and its size: (x, y, width, height)."""
    text = xdo(env, "getwindowgeometry", str(window)).stdout
    position = text.split("Position:")[1].split()[0].split(",")
    size = text.split("Geometry:")[1].split()[0].split("x")
    return int(position[0]), int(position[1]), int(size[0]), int(size[1])


def environment(display, folder):
    return dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
                XDG_RUNTIME_DIR=folder)


def xdo(env, *args):
    return subprocess.run([shutil.which("xdotool"), *args], env=env, capture_output=True, text=True, timeout=30)


def start(env, folder, *args):
    """velkor in `folder` on the demo BIOS of the build (its demo-roms), standard error kept."""
    roms = os.path.join(common.build_dir(), "demo-roms")
    common.check(os.path.isfile(os.path.join(roms, "velkorbios", "mx27l1000.u14")), "the demo BIOS is not built")
    return subprocess.Popen([common.program(), "--rom-dir", roms, *args], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def finish(program, what):
    """Waits for the program to leave, which it must with status 0; its standard error."""
    _, err = program.communicate(timeout=60)
    common.check(program.returncode == 0, "%s: exit status %d (%s)" % (what, program.returncode, err))
    return err


def stop(program):
    """Ends a program that is still running (a check failed before it left)."""
    if program.poll() is None:
        program.kill()
        program.wait()


def focus(env, window):
    common.check(xdo(env, "windowfocus", "--sync", str(window)).returncode == 0, "cannot focus the window")
    time.sleep(0.3)


def choose_from_emulator_menu(env, window, above_exit=0):
    """Emulator > the item `above_exit` items above Exit (the menu's last), with the mouse and
    the keys of the open menu."""
    xdo(env, "mousemove", "--window", str(window), "20", "10", "click", "1")
    time.sleep(0.4)
    for _ in range(above_exit + 1):
        xdo(env, "key", "Up")
        time.sleep(0.2)
    xdo(env, "key", "Return")


def find_window(env, title_pattern):
    """The first visible window whose title matches, waiting for it; its id."""
    found = xdo(env, "search", "--sync", "--onlyvisible", "--name", title_pattern)
    common.check(found.returncode == 0 and found.stdout.split(), "no window %r: %s" % (title_pattern, found.stderr))
    return int(found.stdout.split()[0])


def window_title(env, window):
    return xdo(env, "getwindowname", str(window)).stdout.strip()


def wait_for_title(env, window, title, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if window_title(env, window) == title:
            return True
        time.sleep(0.05)
    return False


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessage), ("pad", ctypes.c_long * 24)]


def _x11():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage = None  # a macro in Xlib; the image is freed with XFree below
    x11.XFree.argtypes = [ctypes.c_void_p]
    return x11


@contextlib.contextmanager
def _display(display):
    x11 = _x11()
    dpy = x11.XOpenDisplay(display.encode())
    common.check(dpy, "cannot open the X display %s" % display)
    try:
        yield x11, dpy
    finally:
        x11.XCloseDisplay(dpy)


def press_keys(display, steps, pause=0.3):
    """Key events by X key code (Linux key code + 8) through XTEST, as a keyboard makes them:
    a tool that goes by key symbols may press left Ctrl along with right Ctrl."""
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    with _display(display) as (x11, dpy):
        for keycode, pressed in steps:
            xtst.XTestFakeKeyEvent(dpy, keycode, 1 if pressed else 0, 0)
            x11.XFlush(dpy)
            time.sleep(pause)


def tap(display, keycode):
    """A key pressed and released in one go: both events reach the window together."""
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    with _display(display) as (x11, dpy):
        xtst.XTestFakeKeyEvent(dpy, keycode, 1, 0)
        xtst.XTestFakeKeyEvent(dpy, keycode, 0, 0)
        x11.XFlush(dpy)


def close_window(display, window):
    """Asks the window to close as a window manager would (WM_DELETE_WINDOW)."""
    with _display(display) as (x11, dpy):
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)


def window_pixels(display, window):
    """What the window shows: (width, height, rows of 0xRRGGBB)."""
    with _display(display) as (x11, dpy):
        attributes = XWindowAttributes()
        x11.XGetWindowAttributes(dpy, window, ctypes.byref(attributes))
        w, h = attributes.width, attributes.height
        image = x11.XGetImage(dpy, window, 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        common.check(image, "no image of window %d" % window)
        picture = image.contents
        common.check(picture.bits_per_pixel == 32, "a %d-bit screen" % picture.bits_per_pixel)
        data = ctypes.string_at(picture.data, picture.bytes_per_line * h)
        stride = picture.bytes_per_line
        rows = [[int.from_bytes(data[y * stride + 4 * x:y * stride + 4 * x + 3], "little") for x in range(w)]
                for y in range(h)]
        x11.XFree(picture.data)
        x11.XFree(image)
    return w, h, rows


def wait_for_picture(display, window, colours=16, seconds=60):
    """Waits until the lower half of the window (the picture, below any menu bar) shows at least
    `colours` colours: a drawn picture, where a window not yet painted, or a black screen, has a
    few. False when none came in time."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        _, h, rows = window_pixels(display, window)
        if len({pixel for row in rows[h // 2::2] for pixel in row[::2]}) >= colours:
            return True
        time.sleep(0.1)
    return False
