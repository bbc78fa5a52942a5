#!/usr/bin/env python3
"""zvtool.exe end to end under Wine: the Windows build in scripted mode
against the Linux simulator, whose pseudo-terminal Wine maps as COM5.

    wine_e2e.py CASE      (run by ctest in the Windows build; see scripts/test-windows)

Environment: ZV_TOOL_EXE (zvtool.exe), ZV_SIM (the native zvsim), ZV_COM5_LINK
(the link COM5 leads to), WINEPREFIX and the rest of scripts/wine-env;
ZV_LINUX_TOOL (the native zvtool, which reads the record back) and
ZV_TEST_PG_URL, ZV_TEST_PG_TCP_URL, ZV_TEST_PG_CTL and the TLS server's
ZV_TEST_PG_TLS_URL, ZV_TEST_PG_TLS_CA, ZV_TEST_PG_TLS_OTHER_CA (scripts/with-postgres).
Exits 77 (skipped) when the simulator or Wine is not there."""

import fcntl
import hashlib
import json
import os
import random
import re
import select
import sqlite3
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import urllib.parse

SKIP = 77
TOOL = os.environ.get("ZV_TOOL_EXE", "")
SIM = os.environ.get("ZV_SIM", "")
COM5 = os.environ.get("ZV_COM5_LINK", "")


class Failure(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Failure(what)


def windows_path(path):
    out = subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def point_com5(device, link=None):
    link = link or COM5
    tmp = link + ".new"
    if os.path.lexists(tmp):
        os.unlink(tmp)
    os.symlink(device, tmp)
    os.replace(tmp, link)


def com_link(n):
    """The link COMn leads to (scripts/wine-env maps COM5 to COM8)."""
    return os.path.join(os.path.dirname(COM5), "com%d" % n)


class Sim:
    """zvsim on its pseudo-terminal, with COM5 (or another port's link) pointed at it."""

    def __init__(self, folder, *args, link=None):
        self.state = os.path.join(folder, "state.json")
        self.payload = os.path.join(folder, "payload.bin")
        env = dict(os.environ, ZV_PORT_DIR=os.path.join(folder, "ports"))
        self.proc = subprocess.Popen([SIM, "--state", self.state, "--payload", self.payload, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        # It prints the link it registered; COM5 leads to the device itself.
        self.pty = os.path.realpath(self.proc.stdout.readline().strip())
        expect(self.pty.startswith("/dev/"), "zvsim printed no port: %r" % self.pty)
        point_com5(self.pty, link)

    def read_state(self, until=lambda s: True, seconds=10):
        # The simulator rewrites its record as frames arrive; wait for the
        # record the test needs rather than for a time.
        end = time.monotonic() + seconds
        state = {}
        while time.monotonic() < end:
            try:
                with open(self.state, encoding="utf-8") as f:
                    state = json.load(f)
                if until(state):
                    return state
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        return state

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Run:
    """One run of zvtool.exe --script: its log lines and its dumps."""

    def __init__(self, script, seconds=120):
        p = subprocess.run(["wine", TOOL, "--script", "-"], input=script.encode("utf-8"), capture_output=True,
                           timeout=seconds)
        self.rc = p.returncode
        self.out = p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        self.err = p.stderr.decode("utf-8", "replace")
        self.dumps = [json.loads(l) for l in self.out.splitlines() if l.startswith("{")]
        self.log = [l for l in self.out.splitlines() if l and not l.startswith("{")]

    def describe(self):
        return "rc %d\nstdout:\n%s\nstderr (last lines):\n%s" % (self.rc, self.out, "\n".join(self.err.splitlines()[-15:]))


class Verb:
    """One run of a verb of zvtool.exe's command line (no display)."""

    def __init__(self, *args, seconds=120):
        p = subprocess.run(["wine", TOOL, *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=seconds)
        self.rc = p.returncode
        self.out = p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        self.err = p.stderr.decode("utf-8", "replace").replace("\r\n", "\n")

    def describe(self):
        return "rc %d\nstdout:\n%s\nstderr (last lines):\n%s" % (self.rc, self.out, "\n".join(self.err.splitlines()[-15:]))


def com5_steps():
    """The steps that pick COM5 from the port list, where Wine lists it, and connect."""
    r = Run("dump\n")
    items = r.dumps[-1]["controls"]["1001"]["items"] if r.dumps else []
    expect("COM5" in items, "COM5 is not in the port list: %s\n%s" % (items, r.describe()))
    return "select 1001 %d\nclick 1002\n" % items.index("COM5")


def intel_hex(image, base=0x08000000, block=16):
    """Intel HEX of `image` at `base`, with extended linear address records."""
    def record(kind, addr, data):
        body = bytes([len(data), addr >> 8 & 0xFF, addr & 0xFF, kind]) + data
        return ":%s%02X\n" % (body.hex().upper(), (-sum(body)) & 0xFF)
    lines, upper = [], None
    for at in range(0, len(image), block):
        addr = base + at
        if addr >> 16 != upper:
            upper = addr >> 16
            lines.append(record(4, 0, struct.pack(">H", upper)))
        lines.append(record(0, addr & 0xFFFF, image[at:at + block]))
    lines.append(record(1, 0, b""))
    return "".join(lines)


def bmp24(path, w, h):
    """A 24-bit bottom-up bitmap whose every pixel tells where it is; returns
    the picture as the instrument stores it (RGB565, low byte first, top row first)."""
    stride = (w * 3 + 3) & ~3
    pixels = bytearray(stride * h)
    screen = bytearray()
    for y in range(h):
        row = (h - 1 - y) * stride
        for x in range(w):
            r, g, b = x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x + y) & 0xFF
            pixels[row + 3 * x:row + 3 * x + 3] = bytes([b, g, r])
            v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
            screen += struct.pack("<H", v)
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(pixels), 0, 0, 54, 40, w, h, 1, 24, 0, len(pixels),
                         0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + pixels)
    return bytes(screen)


def wine_folder(variable):
    """A folder of the prefix named by a variable (%APPDATA%), as a Linux path."""
    out = subprocess.run(["wine", "cmd", "/c", "echo", variable], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, check=True).stdout.strip()
    return subprocess.run(["winepath", "-u", out], capture_output=True, text=True, check=True).stdout.strip()


def local_app_data():
    """The prefix's %LOCALAPPDATA%, as a Linux path."""
    return wine_folder("%LOCALAPPDATA%")


def machine_data():
    """The prefix's %ProgramData%\\zvtool, where every user's zvtool.exe keeps
    the record, the daily logs and the station's slots."""
    return os.path.join(wine_folder("%ProgramData%"), "zvtool")


def fresh_record():
    """The folder that zvtool.exe keeps its record in, emptied (and the
    user's folder of earlier builds)."""
    folder = machine_data()
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(os.path.join(local_app_data(), "zvtool"), ignore_errors=True)
    return folder


def write_hex(folder, name, size, seed):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(intel_hex(random.Random(seed).randbytes(size)))
    return path


def psql(url, sql):
    out = subprocess.run(["psql", url, "-tA", "-F", "|", "-c", sql], capture_output=True, text=True, timeout=60)
    expect(out.returncode == 0, "psql: %s" % out.stderr)
    return [l for l in out.stdout.splitlines() if l]


# --- the cases ---

def case_connect(folder):
    sim = Sim(folder)
    try:
        r = Run(com5_steps() + "dump\nclick 1002\n")
        expect(r.rc == 0, r.describe())
        expect(r.log == ["串口打开成功", "仪器已断开连接"], r.describe())
        expect(r.dumps[-1]["state"] == 0, "not connected after the handshake")
        state = sim.read_state(lambda s: len(s.get("commands", [])) >= 2)
        expect(state.get("commands") == [":CONNECT ", ":SYSTEM:LOCAL "], "simulator saw %s" % state.get("commands"))
    finally:
        sim.stop()


def firmware_steps(folder, size, seed):
    image = random.Random(seed).randbytes(size)
    hexfile = os.path.join(folder, "ZV40.hex")
    with open(hexfile, "w") as f:
        f.write(intel_hex(image))
    padded = image + bytes(-len(image) % 62)
    return "file %s\nclick 1106\nclick 1107\nwait idle\ndump\n" % windows_path(hexfile), padded


def case_firmware(folder):
    sim = Sim(folder)
    try:
        steps, padded = firmware_steps(folder, 70000, 1)
        r = Run(com5_steps() + steps)
        expect(r.rc == 0, r.describe())
        expect(r.log[-3:] == ["开始解析文件...", "解析完成，开始下载...", "程序下载成功"], r.describe())
        expect(r.dumps[-1]["controls"]["1023"]["pos"] == 100, "progress not at its end")
        state = sim.read_state(lambda s: s.get("download", {}).get("ended"))
        d = state.get("download", {})
        expect(d.get("frames") == len(padded) // 62, "frames: %s" % d.get("frames"))
        expect(d.get("sha256") == hashlib.sha256(padded).hexdigest(), "payload differs: %s" % d)
        with open(sim.payload, "rb") as f:
            expect(f.read() == padded, "the stored payload differs")
        expect(state.get("commands") == [":CONNECT ", ":UPDATE ", ":END"], "commands: %s" % state.get("commands"))
    finally:
        sim.stop()


def case_picture(folder):
    sim = Sim(folder)
    try:
        pic = os.path.join(folder, "图片.bmp")  # a Chinese file name, as operators name them
        screen = bmp24(pic, 400, 240)
        r = Run(com5_steps() + "file %s\nclick 1018\nclick 1019\nwait idle\ndump\n" % windows_path(pic))
        expect(r.rc == 0, r.describe())
        expect(r.log[1:] == ["正在解析文件，请稍后", "图片解析成功，开始准备下载。", "正在下载...", "默认出厂界面下载成功"],
               r.describe())
        state = sim.read_state(lambda s: s.get("download", {}).get("setfunc"))
        d = state.get("download", {})
        expect(d.get("frames") == 3097, "frames: %s" % d.get("frames"))
        expect(d.get("sha256") == hashlib.sha256(screen).hexdigest(), "picture differs from the file's colours")
    finally:
        sim.stop()


def case_refused_file(folder):
    sim = Sim(folder)
    try:
        fake = os.path.join(folder, "photo.bmp")
        with open(fake, "wb") as f:  # a PNG's signature and header, named .bmp
            f.write(b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x01\x90\x00\x00\x00\xf0\x08\x02\x00\x00\x00")
        small = os.path.join(folder, "small.bmp")
        bmp24(small, 240, 400)
        r = Run(com5_steps() + "file %s\nclick 1018\nclick 1019\nfile %s\nclick 1018\nclick 1019\nwait idle\ndump\n"
                % (windows_path(fake), windows_path(small)))
        expect(r.rc == 0, r.describe())
        refusal = "该图片格式错误，请重新文件为400X240的bmp图片文件"
        expect(r.log.count(refusal) == 2, r.describe())
        expect(r.dumps[-1]["state"] == 0, "the window left the idle state")
        state = sim.read_state()
        expect(":DOWNLOADDEFAULT" not in state.get("commands", []), "a refused file was sent")
    finally:
        sim.stop()


def case_port_lost(folder):
    sim = Sim(folder, "--fault", "hangup:5")
    try:
        steps, _ = firmware_steps(folder, 62 * 40, 2)
        start = time.monotonic()
        r = Run(com5_steps() + steps)
        expect(r.rc == 0, r.describe())
        expect(r.log[-2:] == ["串口连接已断开", "程序下载失败"], r.describe())
        expect(r.dumps[-1]["state"] == 1, "not in the disconnected look")
        expect(r.dumps[-1]["controls"]["1002"]["text"] == "连接", "the connect button does not read 连接")
        expect(time.monotonic() - start < 60, "the lost port was not noticed")
    finally:
        sim.stop()


def case_port_held(folder):
    sim = Sim(folder)
    holder = None
    try:
        steps = com5_steps()
        # Another program holds the port exclusively, as a serial terminal does.
        holder = os.open(sim.pty, os.O_RDWR | os.O_NOCTTY)
        fcntl.ioctl(holder, termios.TIOCEXCL)
        # (scripts/wine-env starts the wineserver, which opens devices,
        # without root's power to override the claim.)
        r = Run(steps + "dump\n")
        expect(r.rc == 0, r.describe())
        expect(r.log == ["串口打开失败", "串口被其他程序占用"], r.describe())
        expect(r.dumps[-1]["state"] == 1, "connected to a held port")
        # Released, the same port opens.
        fcntl.ioctl(holder, termios.TIOCNXCL)
        os.close(holder)
        holder = None
        r = Run(steps + "dump\n")
        expect(r.log == ["串口打开成功"], r.describe())
    finally:
        if holder is not None:
            os.close(holder)
        sim.stop()


def case_idle_hang_up(folder):
    """The Windows port notices an idle line whose other end goes, the way an
    unplugged adapter goes: the port's own test, run with a pseudo-terminal
    behind COM5 whose master this side closes once the test watches."""
    tests = os.environ.get("ZV_WIN32_TESTS_EXE", "")
    expect(tests and os.path.exists(tests), "ZV_WIN32_TESTS_EXE not given")
    master, slave = os.openpty()
    point_com5(os.ttyname(slave))
    # Held until the end: the master reads an error while no one has the
    # other end open, and Wine opens it only when the test starts.
    env = dict(os.environ, ZV_HANGUP_PORT="\\\\.\\COM5")
    proc = subprocess.Popen(["wine", tests, "--gtest_filter=CommPort.HungUpOnceTheOtherEndCloses"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        seen = b""
        end = time.monotonic() + 60
        while b"watching" not in seen and time.monotonic() < end and proc.poll() is None:
            ready, _, _ = select.select([master], [], [], 0.5)
            if ready:
                seen += os.read(master, 256)
        expect(b"watching" in seen, "the port's test never watched: %r" % seen)
    finally:
        os.close(master)
        os.close(slave)
    out, _ = proc.communicate(timeout=120)
    out = out.decode("utf-8", "replace")
    expect(proc.returncode == 0 and "[  PASSED  ] 1 test" in out and "SKIPPED" not in out, out)


def case_cli_upgrade(folder):
    sim = Sim(folder)
    try:
        r = Verb("ports")
        expect(r.rc == 0 and "COM5" in r.out.split(), r.describe())
        steps, padded = firmware_steps(folder, 62 * 300, 3)
        hexfile = os.path.join(folder, "ZV40.hex")
        r = Verb("upgrade", "--port", "COM5", windows_path(hexfile))
        expect(r.rc == 0, r.describe())
        expect("ok: 程序下载成功" in r.err, r.describe())
        state = sim.read_state(lambda s: s.get("download", {}).get("ended") and len(s.get("commands", [])) >= 4)
        d = state.get("download", {})
        expect(d.get("sha256") == hashlib.sha256(padded).hexdigest(), "payload differs: %s" % d)
        # The verb lets the instrument go again when it is done.
        expect(state.get("commands") == [":CONNECT ", ":UPDATE ", ":END", ":SYSTEM:LOCAL "],
               "commands: %s" % state.get("commands"))
    finally:
        sim.stop()


class ConsoleHost:
    """zvtool.exe on a console of its own (console_host.exe), as from a
    cmd.exe window, which a test closes as an operator does."""

    def __init__(self, folder, *args, redirect=None):
        host = os.environ.get("ZV_CONSOLE_HOST_EXE", "")
        expect(host and os.path.exists(host), "ZV_CONSOLE_HOST_EXE not given")
        self.orders = os.path.join(folder, "orders.txt")
        given = ["--redirect", windows_path(redirect)] if redirect else []
        self.proc = subprocess.Popen(["wine", host, *given, windows_path(self.orders), TOOL, *args],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        started = self.proc.stdout.readline().decode(errors="replace")
        expect(started.startswith("started"), "console_host: %r" % started)

    def send(self, order):
        with open(self.orders + ".new", "w") as f:
            f.write(order + "\n")
        os.replace(self.orders + ".new", self.orders)

    def answer(self):
        return self.proc.stdout.readline().decode(errors="replace").strip()

    def finish(self, seconds=60):
        """The host's lines from here on, and the tool's exit code."""
        try:
            out, _ = self.proc.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, _ = self.proc.communicate()
        lines = out.decode(errors="replace").replace("\r\n", "\n").splitlines()
        codes = [int(l.split()[1]) for l in lines if l.startswith("exit ")]
        return lines, codes[0] if codes else None


def case_console_close(folder):
    """The console that zvtool.exe's upgrade runs on is closed mid-transfer,
    its output on the console and then redirected to a file: the tool is
    on the console either way, the close stops it as Ctrl+C does (":STOP"
    reaches the instrument, its row is ended "cancelled") and its handler
    lets the close go on as soon as the tool has cleaned up, well within
    the system's grace."""
    fresh_record()
    for redirect in (None, os.path.join(folder, "out.txt")):
        sim = Sim(folder, "--baud", "115200")
        try:
            hexfile = write_hex(folder, "ZV40.hex", 62 * 1600, 5)
            host = ConsoleHost(folder, "upgrade", "--port", "COM5", windows_path(hexfile), redirect=redirect)
            sim.read_state(lambda s: s.get("download", {}).get("frames", 0) > 20, seconds=60)
            host.send("attached")
            expect(host.answer() == "attached yes", "the tool is not on the console (output %s)" %
                   ("redirected" if redirect else "on it"))
            host.send("close")
            lines, code = host.finish()
            state = sim.read_state(lambda s: s.get("download", {}).get("stopped"))
            expect(state.get("download", {}).get("stopped"), "no :STOP reached the instrument: %s; host: %s" %
                   (state.get("download"), lines))
            ended = [l for l in lines if l.startswith(("handler returned", "ended in its handler"))]
            expect(ended and int(ended[0].split()[-2]) < 3000, "the close was held: %s" % lines)
        finally:
            sim.stop()
    r = Verb("records", "--local", "--json")
    rows = [json.loads(l) for l in r.out.splitlines() if l.startswith("{")]
    expect(r.rc == 0 and [x.get("outcome") for x in rows if x.get("operation") == "firmware"] == ["cancelled"] * 2,
           "the record: " + r.describe())


def case_console_prompt(folder):
    """`zvtool.exe test` on a console asks a plan's prompt there and reads
    the answer typed on the console's keyboard: an answer that is neither
    asks again, "f" fails the unit (exit 9), "p" passes it (exit 0)."""
    fresh_record()
    plan = os.path.join(folder, "lamp.yaml")
    with open(plan, "w", encoding="utf-8") as f:
        f.write("name: lamp check\nsteps:\n  - mode: INDEPEND\n  - prompt: CH1 lamp lit?\n")

    def question(row):
        # The question with its answers (Wine shows the Chinese of the
        # answers garbled, the rest as written).
        return "CH1 lamp lit?" in row and " / f " in row

    def asked(host, times):
        # The console's rows, until the question is on it `times` times.
        end = time.monotonic() + 60
        rows = []
        while time.monotonic() < end:
            if host.proc.poll() is not None:
                raise Failure("the tool ended without asking: %s" % (host.finish()[0],))
            host.send("screen")
            rows = []
            while True:
                line = host.answer()
                if line == "screen end" or not line:
                    break
                rows.append(line)
            if sum(question(r) for r in rows) >= times:
                return rows
            time.sleep(0.2)
        raise Failure("the console never asked %d times: %s" % (times, rows))

    # Ctrl+C while it asks ends the wait and the run, as a stop does.
    for answers, rc in ((["x", "f"], 9), (["p"], 0), ([None], 8)):
        sim = Sim(folder)
        try:
            host = ConsoleHost(folder, "test", windows_path(plan), "--port", "COM5")
            for n, answer in enumerate(answers, 1):
                asked(host, n)
                # Taken before the next order replaces it.
                host.send("type " + answer if answer else "ctrl-c")
                said = host.answer()
                expect(said == ("typed" if answer else "sent"), "console_host: %s" % said)
            lines, code = host.finish(seconds=20)
            expect(code == rc, "answers %s: exit %s, wanted %d; host: %s" % (answers, code, rc, lines))
            expect(sum(question(l) for l in lines) == len(answers), "asked again after a good answer: %s" % lines)
        finally:
            sim.stop()


def case_console_bench(folder):
    """Not a test: the same upgrade with its progress on a console and
    redirected to a file, at the line's rate and unpaced, timed; prints the
    ratios. ZV_WINE_BENCH=1 runs it (ZV_WINE_BENCH_BYTES, 99200 by default)."""
    if not os.environ.get("ZV_WINE_BENCH"):
        print("skipped: ZV_WINE_BENCH=1 runs the console benchmark")
        sys.exit(SKIP)
    size = int(os.environ.get("ZV_WINE_BENCH_BYTES", "99200")) // 62 * 62
    hexfile = windows_path(write_hex(folder, "bench.hex", size, 7))
    figures = []
    for paced in (["--baud", "115200"], []):
        times = {}
        for where in ("console", "redirected"):
            sim = Sim(folder, *paced)
            try:
                start = time.monotonic()
                host = ConsoleHost(folder, "upgrade", "--port", "COM5", hexfile,
                                   redirect=os.path.join(folder, "out.txt") if where == "redirected" else None)
                lines, code = host.finish(seconds=600)
                times[where] = time.monotonic() - start
            finally:
                sim.stop()
            expect(code == 0, "%s run: %s" % (where, lines[-3:]))
        figures.append("%s: console %.2f s, redirected %.2f s, ratio %.2f" %
                       ("115200 baud" if paced else "unpaced", times["console"], times["redirected"],
                        times["console"] / times["redirected"]))
    print("console benchmark, %d bytes:\n  %s" % (size, "\n  ".join(figures)))


def case_cli_refused(folder):
    # Exit codes a line's script tells apart; none of these reaches a port.
    odd = os.path.join(folder, "odd.hex")
    with open(odd, "w") as f:
        f.write(":0300000001020\n:00000001FF\n")  # an odd count of digits
    r = Verb("upgrade", "--port", "COM5", windows_path(odd))
    expect(r.rc == 3, r.describe())
    expect("升级文件错误，请重新选择" in r.err, r.describe())
    r = Verb("upgrade", "--port", "COM5")
    expect(r.rc == 2 and "upgrade takes:" in r.err, r.describe())


def case_help(folder):
    """--help offers what this build has, in Windows terms."""
    r = Verb("--help")
    expect(r.rc == 0, r.describe())
    for wanted in ["--port COMn", "the COM ports of USB serial adapters", "%APPDATA%\\zvtool\\zvtool.conf",
                   "records", "upgrade FILE.hex", "zvtool --station", "records: that port's rows",
                   "LatencyTimer", "administrator", "Ctrl+C", "log-off"]:
        expect(wanted in r.out, "--help lacks %r:\n%s" % (wanted, r.out))
    # Nothing of Linux: its paths, its sysfs, its signals.
    for unwanted in ["/dev", "USB/ACM", "PATH", "Linux", "sysfs", "SIG"]:
        expect(unwanted not in r.out, "--help offers %r:\n%s" % (unwanted, r.out))
    # The build's version, as the exe's version record and the MSI name it.
    v = Verb("--version")
    expect(v.rc == 0 and re.fullmatch(r"zvtool 1\.1\.\d+ \(.*\)\n", v.out), "--version: " + v.describe())
    number = v.out.split()[1]
    msi = os.path.basename(os.environ.get("ZV_MSI", ""))
    expect(msi == "zvtool-%s-win64.msi" % number, "the MSI %s is not of version %s" % (msi, number))
    with open(TOOL, "rb") as f:
        exe = f.read()
    expect(("%s\0" % number).encode("utf-16-le") in exe, "the exe's version record lacks %s" % number)


def case_record_local(folder):
    """The record in the station's SQLite file and the daily log beside it,
    with a Chinese file name intact from the window, the verbs and --trace
    alike; read back by the Linux tools from the prefix's drive."""
    linux_tool = os.environ.get("ZV_LINUX_TOOL", "")
    expect(linux_tool and os.path.exists(linux_tool), "ZV_LINUX_TOOL not given")
    kept = fresh_record()
    sim = Sim(folder)
    try:
        name = "固件200k.hex"
        hexfile = write_hex(folder, name, 62 * 40, 4)
        trace = os.path.join(folder, "跟踪.txt")
        r = Run(com5_steps() + "file %s\nclick 1106\nclick 1107\nwait idle\n" % windows_path(hexfile))
        expect(r.rc == 0 and name in r.log and r.log[-1] == "程序下载成功", r.describe())
        r = Verb("upgrade", "--port", "COM5", "--trace", windows_path(trace), windows_path(hexfile))
        expect(r.rc == 0 and "ok: 程序下载成功" in r.err, r.describe())
        with open(trace, encoding="utf-8", errors="replace") as f:
            expect(":UPDATE" in f.read(), "the trace under its Chinese name has no :UPDATE")
    finally:
        sim.stop()

    db = os.path.join(kept, "records.sqlite")
    expect(os.path.exists(db), "no records.sqlite in %s" % kept)
    with sqlite3.connect(db) as c:
        names = [row[0] for row in c.execute("SELECT file_name FROM records WHERE operation = 'firmware' "
                                             "ORDER BY ended_ms")]
        ports = sorted({row[0] for row in c.execute("SELECT port FROM records")})
    expect(names == [name, name], "file names in the record: %r" % names)
    # The window and the verb name the port as it is listed, not as it is opened.
    expect(ports == ["COM5"], "ports in the record: %r" % ports)
    # (A machine root of its own, so that no /var/lib/zvtool of this host is taken for the record.)
    env = dict(os.environ, XDG_DATA_HOME=os.path.dirname(kept), XDG_CONFIG_HOME=folder, ZV_MACHINE_ROOT=folder)
    out = subprocess.run([linux_tool, "records", "--local", "--json"], env=env, capture_output=True, text=True)
    rows = [json.loads(l) for l in out.stdout.splitlines()]
    expect(out.returncode == 0 and [x.get("file_name") for x in rows if x.get("operation") == "firmware"] ==
           [name, name], "the Linux tool read: %s %s" % (out.stdout, out.stderr))
    # zvtool.exe reads its own record too.
    r = Verb("records", "--local", "--failed")
    expect(r.rc == 0 and name not in r.out, r.describe())
    r = Verb("records", "--local")
    expect(r.rc == 0 and r.out.count(name) == 2, r.describe())
    r = Verb("records", "--local", "--port", "com5")
    expect(r.rc == 0 and r.out.count(name) == 2, r.describe())

    logs = os.listdir(os.path.join(kept, "logs"))
    expect(len(logs) == 1, "daily logs: %s" % logs)
    with open(os.path.join(kept, "logs", logs[0]), encoding="utf-8") as f:
        daily = f.read()
    expect(daily.count(" " + name + "\n") >= 1 and "程序下载成功" in daily, "daily log:\n" + daily)


def case_record_server(folder):
    """The line's PostgreSQL through 127.0.0.1: a row at once, rows made while
    it is down delivered once, in order, after it is back."""
    admin = os.environ.get("ZV_TEST_PG_URL", "")
    tcp = os.environ.get("ZV_TEST_PG_TCP_URL", "")
    ctl = os.environ.get("ZV_TEST_PG_CTL", "")
    if not (admin and tcp and ctl and shutil.which("psql")):
        print("skipped: no PostgreSQL server (scripts/test runs one)")
        sys.exit(SKIP)
    database = "zvwine%d" % os.getpid()
    psql(admin, "CREATE DATABASE %s" % database)
    url = tcp.rsplit("/", 1)[0] + "/" + database
    db_admin = admin.rsplit("/", 1)[0] + "/" + database
    fresh_record()
    sim = Sim(folder)
    try:
        def upgrade(name, seed):
            path = write_hex(folder, name, 62 * 10, seed)
            r = Verb("upgrade", "--port", "COM5", "--records", url, windows_path(path))
            expect(r.rc == 0 and "ok: 程序下载成功" in r.err, r.describe())
            expect(url.split(":")[2].split("@")[0] not in r.err, "the password was shown:\n" + r.err)

        upgrade("第一.hex", 5)
        expect(psql(db_admin, "SELECT file_name FROM zvtool_records") == ["第一.hex"], "the first row is not there")
        subprocess.run([ctl, "stop"], check=True)
        try:
            upgrade("a.hex", 6)
            upgrade("b.hex", 7)
        finally:
            subprocess.run([ctl, "start"], check=True)
        upgrade("c.hex", 8)
        rows = psql(db_admin, "SELECT file_name FROM zvtool_records ORDER BY line_seq")
        expect(rows == ["第一.hex", "a.hex", "b.hex", "c.hex"], "rows on the server: %s" % rows)
    finally:
        sim.stop()
        psql(admin, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % database)


def case_record_server_tls(folder):
    """The line's PostgreSQL that takes only TLS, on localhost: rows reach it
    with sslmode=require and with verify-full, the authority's certificate
    named by its Windows path or, in the settings file, by a name beside
    that file; a certificate that another authority signed is said in the
    operator's words at once, and the row stays on the station."""
    tls = os.environ.get("ZV_TEST_PG_TLS_URL", "")
    ca = os.environ.get("ZV_TEST_PG_TLS_CA", "")
    other = os.environ.get("ZV_TEST_PG_TLS_OTHER_CA", "")
    if not (tls and ca and other and shutil.which("psql")):
        print("skipped: no TLS PostgreSQL server (scripts/test runs one)")
        sys.exit(SKIP)
    database = "zvwinetls%d" % os.getpid()
    psql(tls + "?sslmode=require", "CREATE DATABASE %s" % database)
    url = tls.rsplit("/", 1)[0] + "/" + database
    password = url.split(":")[2].split("@")[0]
    refused = "生产记录服务器的证书未通过验证（签发机构不在 sslrootcert 中或主机名不符），记录暂存本机"
    conf = os.path.join(wine_folder("%APPDATA%"), "zvtool", "zvtool.conf")
    beside = os.path.join(os.path.dirname(conf), "line-ca.crt")
    fresh_record()
    sim = Sim(folder)

    def authority(path):
        return urllib.parse.quote(windows_path(path), safe=":\\")

    def rows():
        return psql(url + "?sslmode=require", "SELECT file_name FROM zvtool_records ORDER BY line_seq")

    try:
        def upgrade(name, seed, *setting):
            path = write_hex(folder, name, 62 * 10, seed)
            r = Verb("upgrade", "--port", "COM5", *setting, windows_path(path), seconds=60)
            expect(r.rc == 0 and "ok: 程序下载成功" in r.err, r.describe())
            expect(password not in r.err + r.out, "the password was shown:\n" + r.err)
            return r

        r = upgrade("require.hex", 5, "--records", url + "?sslmode=require")
        expect(rows() == ["require.hex"] and refused not in r.err, "rows on the server: %s\n%s" % (rows(), r.describe()))
        upgrade("全验证.hex", 6, "--records", url + "?sslmode=verify-full&sslrootcert=" + authority(ca))
        expect(rows() == ["require.hex", "全验证.hex"], "rows on the server: %s" % rows())
        r = upgrade("other.hex", 7, "--records", url + "?sslmode=verify-full&sslrootcert=" + authority(other))
        expect(refused in r.err, r.describe())
        expect(rows() == ["require.hex", "全验证.hex"], "rows on the server: %s" % rows())
        os.makedirs(os.path.dirname(conf), exist_ok=True)
        shutil.copyfile(ca, beside)
        with open(conf, "w", encoding="utf-8") as f:
            f.write("records=%s?sslmode=verify-full&sslrootcert=line-ca.crt\n" % url)
        upgrade("beside.hex", 8)
        # The row the refused certificate kept on the station goes with it.
        expect(sorted(rows()) == sorted(["require.hex", "全验证.hex", "other.hex", "beside.hex"]),
               "rows on the server: %s" % rows())
    finally:
        sim.stop()
        for f in (conf, beside):
            if os.path.exists(f):
                os.unlink(f)
        psql(tls + "?sslmode=require", "DROP DATABASE IF EXISTS %s WITH (FORCE)" % database)


def case_msi(folder):
    """The MSI installs the exe, its Start-menu shortcuts (the window, the
    station) and its entry in the installed programs, and takes them away
    again; installed over an older version from the same source, it
    replaces it, and a second build of its own version replaces it in turn:
    one entry, the last build's files, and one uninstall takes everything;
    an older version is refused while it is installed."""
    msi = os.environ.get("ZV_MSI", "")
    expect(msi and os.path.exists(msi), "ZV_MSI not given")
    version = os.path.basename(msi).split("-")[1]

    def drive(var, *rest):
        # Only standard output is read: Wine's own notes on standard error
        # come in the prefix's code page (GBK here), not UTF-8.
        out = subprocess.run(["wine", "cmd", "/c", "echo", var], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True).stdout.decode("utf-8", "replace").strip()
        base = subprocess.run(["winepath", "-u", out], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=True).stdout.decode("utf-8", "replace").strip()
        return os.path.join(base, *rest)

    exe = drive("%ProgramW6432%", "zvtool", "zvtool.exe")
    # Windows puts a per-machine MSI's shortcuts in the common Start menu;
    # Wine's msiexec puts them in the user's.
    menus = [drive("%ProgramData%", "Microsoft", "Windows", "Start Menu", "Programs"),
             drive("%APPDATA%", "Microsoft", "Windows", "Start Menu", "Programs")]

    def shortcuts():
        return sorted(n for m in menus if os.path.isdir(m) for n in os.listdir(m) if n.startswith("ZV40"))

    publishers, products = [], []  # of the entries, as the last look found them

    def uninstall_entries():
        """The DisplayVersion of each entry named zvtool in the installed programs."""
        p = subprocess.run(["wine", "reg", "query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                            "/s"], stdin=subprocess.DEVNULL, capture_output=True)
        entries, values, key = [], {}, ""
        publishers.clear()
        products.clear()
        for line in p.stdout.decode("utf-8", "replace").splitlines() + ["HKEY_END"]:
            if line.startswith("HKEY_"):
                if values.get("DisplayName") == "zvtool":
                    entries.append(values.get("DisplayVersion"))
                    publishers.append(values.get("Publisher"))
                    products.append(key.rsplit("\\", 1)[-1])
                values, key = {}, line.strip()
            else:
                cells = line.split(None, 2)
                if len(cells) == 3 and cells[1].startswith("REG_"):
                    values[cells[0]] = cells[2].strip()
        return entries

    def msiexec(*args, check=True):
        p = subprocess.run(["wine", "msiexec", *args, "/qn"], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=300)
        expect(not check or p.returncode == 0,
               "msiexec %s: rc %d\n%s" % (args, p.returncode, p.stderr.decode(errors="replace")))

    def installed():
        expect(os.path.exists(exe), "not installed: %s" % exe)
        expect(shortcuts() == ["ZV40测试工具 工位模式.lnk", "ZV40测试工具.lnk"], "shortcuts: %s" % shortcuts())
        # The station's starts the same exe with --station.
        link = next(os.path.join(m, "ZV40测试工具 工位模式.lnk") for m in menus
                    if os.path.exists(os.path.join(m, "ZV40测试工具 工位模式.lnk")))
        with open(link, "rb") as f:
            expect("--station".encode("utf-16-le") in f.read(), "the station's shortcut lacks --station")
        expect(uninstall_entries() == [version], "entries in the installed programs: %s" % uninstall_entries())
        expect(publishers == ["ZV"], "the entry's publisher: %s" % publishers)
        with open(os.path.join(os.path.dirname(exe), "README.txt"), encoding="utf-8") as f:
            expect("%ProgramData%\\zvtool\\records.sqlite" in f.read(), "the installed README is not the Windows one")
        with open(exe, "rb") as installed, open(TOOL, "rb") as built:
            expect(installed.read() == built.read(), "the installed exe is not the one built")

    def removed():
        expect(not os.path.exists(exe), "still installed after /x: %s" % exe)
        expect(shortcuts() == [], "shortcuts left after /x: %s" % shortcuts())
        expect(uninstall_entries() == [], "entries in the installed programs left after /x: %s" % uninstall_entries())

    # The Windows the prefix says it is, by its build number: 1903 is the
    # first that the MSI takes.
    build_key = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"

    def windows_build(number=None):
        if number is None:
            out = subprocess.run(["wine", "reg", "query", build_key, "/v", "CurrentBuildNumber"],
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout.split()
            return out[-1] if out else ""
        subprocess.run(["wine", "reg", "add", build_key, "/v", "CurrentBuildNumber", "/d", number, "/f"],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)

    prefix_build = windows_build()
    # Whatever an interrupted run left installed goes first.
    uninstall_entries()
    for code in list(products):
        msiexec("/x", code, check=False)
    try:
        windows_build("17763")  # Windows 10 1809
        msiexec("/i", windows_path(msi), check=False)
        if os.path.exists(exe) or uninstall_entries():
            msiexec("/x", windows_path(msi), check=False)
            raise Failure("installed on Windows 10 1809")
        windows_build("18362")
        msiexec("/i", windows_path(msi))
        try:
            installed()
        finally:
            msiexec("/x", windows_path(msi))
        removed()
        upgrades(folder, msi, version, msiexec, uninstall_entries, installed, removed, exe)
    finally:
        if prefix_build:
            windows_build(prefix_build)


def machine_key():
    """The values of HKLM\\Software\\zvtool, by name: (type, data)."""
    p = subprocess.run(["wine", "reg", "query", "HKLM\\Software\\zvtool"], stdin=subprocess.DEVNULL,
                       capture_output=True)
    values = {}
    for line in p.stdout.decode("utf-8", "replace").splitlines():
        cells = line.split(None, 2)
        if len(cells) >= 2 and cells[1].startswith("REG_"):
            values[cells[0]] = (cells[1], cells[2].strip() if len(cells) == 3 else "")
    return values


def case_msi_machine(folder):
    """The line's server, the station's name and the server's password given
    to a silent install become the PC's settings: the URL and the name in
    HKLM, the password encrypted for the PC with no clear value left and
    not in the installer's log; zvtool.exe, with no settings of the user's,
    then sends its rows to the server at that URL under that name, logging
    in with that password. An install given none of them keeps them; one
    given a TLS server's URL sends the rows there, the server's certificate
    checked against the machine's authority."""
    msi = os.environ.get("ZV_MSI", "")
    expect(msi and os.path.exists(msi), "ZV_MSI not given")
    admin = os.environ.get("ZV_TEST_PG_URL", "")
    tcp = os.environ.get("ZV_TEST_PG_TCP_URL", "")
    if not (admin and tcp and shutil.which("psql")):
        print("skipped: no PostgreSQL server (scripts/test runs one)")
        sys.exit(SKIP)
    database = "zvmsi%d" % os.getpid()
    psql(admin, "CREATE DATABASE %s" % database)
    db_admin = admin.rsplit("/", 1)[0] + "/" + database
    # postgresql://zvtest:PASSWORD@127.0.0.1:PORT/postgres: the URL without
    # its password, and the password apart.
    user_password, host = tcp.split("://", 1)[1].split("@", 1)
    user, password = user_password.split(":", 1)
    url = "postgresql://%s@%s/%s" % (user, host.rsplit("/", 1)[0], database)
    log = os.path.join(folder, "install.log")

    def msiexec(*args, check=True):
        p = subprocess.run(["wine", "msiexec", *args, "/qn"], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=300)
        expect(not check or p.returncode == 0,
               "msiexec %s: rc %d\n%s" % ([a for a in args if "PASSWORD" not in a], p.returncode,
                                           p.stderr.decode(errors="replace")))

    # The Windows the installer takes (1903, build 18362, on), whatever the prefix says.
    build_key = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"
    out = subprocess.run(["wine", "reg", "query", build_key, "/v", "CurrentBuildNumber"], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True).stdout.split()
    prefix_build = out[-1] if out else ""

    def windows_build(number):
        subprocess.run(["wine", "reg", "add", build_key, "/v", "CurrentBuildNumber", "/d", number, "/f"],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)

    windows_build("18362")
    subprocess.run(["wine", "reg", "delete", "HKLM\\Software\\zvtool", "/f"], stdin=subprocess.DEVNULL,
                   capture_output=True)
    user_conf = os.path.join(wine_folder("%APPDATA%"), "zvtool", "zvtool.conf")
    if os.path.exists(user_conf):
        os.unlink(user_conf)
    fresh_record()
    sim = None
    tls_databases = []
    installed_later = []
    version = os.path.basename(msi).split("-")[1]
    try:
        msiexec("/i", windows_path(msi), "RECORDS_URL=" + url, "STATION=L2-07", "RECORDS_PASSWORD=" + password,
                "/l*v", windows_path(log))
        # The property is hidden, which Windows Installer honours in its
        # log. Wine's msiexec does not: it ends its log with every property,
        # hidden ones too. No other line may hold it (the registry's writes,
        # the custom step's command line).
        p = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True,
                           env=dict(os.environ, WINDOWS_LANGUAGE="en_US"))
        expect("MsiHiddenProperties\tRECORDS_PASSWORD" in p.stdout, "the password's property is not hidden")
        # Nor is the command line of the step given it (msidbCustomActionTypeHideTarget), which Wine
        # does not log either way.
        p = subprocess.run(["msiinfo", "export", msi, "CustomAction"], capture_output=True, text=True,
                           env=dict(os.environ, WINDOWS_LANGUAGE="en_US"))
        step = [l.split("\t") for l in p.stdout.splitlines() if l.startswith("MachineSetup\t")]
        expect(step and int(step[0][1]) & 0x2000 and "[RECORDS_PASSWORD]" in step[0][3],
               "the password's step: %s" % step)
        with open(log, "rb") as f:
            logged = [l for l in f.read().splitlines() if not l.startswith(b"Property(S): RECORDS_PASSWORD = ")]
        expect(len(logged) > 20, "msiexec wrote no log")
        leaks = [l for l in logged if password.encode() in l or password.encode("utf-16-le") in l]
        expect(not leaks, "the password is in the installer's log: %s" % leaks[:3])
        values = machine_key()
        expect(values.get("records") == ("REG_SZ", url), "records in HKLM: %r" % (values.get("records"),))
        expect(values.get("station") == ("REG_SZ", "L2-07"), "station in HKLM: %r" % (values.get("station"),))
        expect("records_password" not in values, "the clear password stayed in HKLM: %s" % sorted(values))
        kind, blob = values.get("records_password_protected", ("", ""))
        expect(kind == "REG_BINARY" and len(blob) > 2 * len(password), "no encrypted password: %s" % sorted(values))
        expect(password.encode().hex().upper() not in blob.upper(), "the password is in clear in the stored bytes")

        sim = Sim(folder)
        hexfile = write_hex(folder, "机器.hex", 62 * 10, 9)
        r = Verb("upgrade", "--port", "COM5", windows_path(hexfile))
        expect(r.rc == 0 and "ok: 程序下载成功" in r.err, r.describe())
        expect(password not in r.err + r.out, "the password was shown:\n" + r.err)
        rows = psql(db_admin, "SELECT station, file_name FROM zvtool_records WHERE operation = 'firmware'")
        expect(rows == ["L2-07|机器.hex"], "rows on the server: %s" % rows)
        expect(os.path.exists(os.path.join(machine_data(), "records.sqlite")), "no record in %ProgramData%\\zvtool")

        # Installed again with nothing given (a repair, as an upgrade's
        # second install would be): the PC's settings stay.
        msiexec("/i", windows_path(msi), "REINSTALL=ALL", "REINSTALLMODE=vomus")
        values = machine_key()
        expect(values.get("records") == ("REG_SZ", url) and "records_password_protected" in values,
               "after an install given nothing: %s" % values)
        # The line's server that takes only TLS (scripts/with-postgres runs
        # one where libpq has it), set by installing again with its URL:
        # verify-full, so the rows reach it only if the server's
        # certificate is checked against the machine's authority in
        # %ProgramData%\zvtool\root.crt, as no user has one of their own.
        tls = os.environ.get("ZV_TEST_PG_TLS_URL", "")
        ca = os.environ.get("ZV_TEST_PG_TLS_CA", "")
        if tls and ca:
            psql(tls + "?sslmode=require", "CREATE DATABASE %s" % database)
            tls_databases.append(database)
            tls_host = tls.split("://", 1)[1].split("@", 1)[1].rsplit("/", 1)[0]
            tls_url = "postgresql://%s@%s/%s?sslmode=verify-full" % (user, tls_host, database)
            shutil.copyfile(ca, os.path.join(machine_data(), "root.crt"))
            msiexec("/i", windows_path(msi), "REINSTALL=ALL", "REINSTALLMODE=vomus", "RECORDS_URL=" + tls_url,
                    "RECORDS_PASSWORD=" + password)
            expect(machine_key().get("records") == ("REG_SZ", tls_url), "records in HKLM: %s" % machine_key())
            hexfile = write_hex(folder, "加密.hex", 62 * 10, 10)
            r = Verb("upgrade", "--port", "COM5", windows_path(hexfile))
            expect(r.rc == 0 and "ok: 程序下载成功" in r.err, r.describe())
            rows = psql(tls.rsplit("/", 1)[0] + "/" + database + "?sslmode=require",
                        "SELECT station, file_name FROM zvtool_records WHERE operation = 'firmware'")
            expect(rows == ["L2-07|加密.hex"], "rows on the TLS server: %s\n%s" % (rows, r.describe()))
            server_db = tls.rsplit("/", 1)[0] + "/" + database + "?sslmode=require"
        else:
            print("no TLS server: the install's TLS part not run")
            server_db = db_admin

        # A later build, installed over it with nothing given (its install
        # removes this one, values and all, first): the PC's settings stay,
        # and the rows go on to the same server.
        before = machine_key()
        stage = os.path.join(folder, "stage-later")
        shutil.copytree(os.environ.get("ZV_MSI_STAGE", ""), stage)
        major, minor, build = version.split(".")
        later = os.path.join(folder, "zvtool-later-win64.msi")
        p = subprocess.run([os.environ.get("ZV_MAKE_MSI", ""), "%s.%s.%d" % (major, minor, int(build) + 1), "ZV",
                            stage, later], capture_output=True, text=True)
        expect(os.path.exists(later), "make-msi made no later MSI: %s" % p.stderr)
        installed_later.append(later)
        msiexec("/i", windows_path(later))
        values = machine_key()
        for name in ("records", "station", "records_password_protected"):
            expect(name in before and values.get(name) == before.get(name),
                   "%s after a later build's install: %r, before %r" % (name, values.get(name), before.get(name)))
        count = len(psql(server_db, "SELECT 1 FROM zvtool_records WHERE operation = 'firmware'"))
        r = Verb("upgrade", "--port", "COM5", windows_path(hexfile))
        expect(r.rc == 0 and len(psql(server_db, "SELECT 1 FROM zvtool_records WHERE operation = 'firmware'")) ==
               count + 1, "after the later build: %s" % r.describe())
    finally:
        if sim:
            sim.stop()
        for m in installed_later + [msi]:
            msiexec("/x", windows_path(m), check=False)
        subprocess.run(["wine", "reg", "delete", "HKLM\\Software\\zvtool", "/f"], stdin=subprocess.DEVNULL,
                       capture_output=True)
        if prefix_build:
            windows_build(prefix_build)
        psql(admin, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % database)
        for name in tls_databases:
            psql(os.environ["ZV_TEST_PG_TLS_URL"] + "?sslmode=require", "DROP DATABASE IF EXISTS %s WITH (FORCE)" % name)


def upgrades(folder, msi, version, msiexec, uninstall_entries, installed, removed, exe):

    # Other builds made as scripts/build-windows makes this one, from its
    # staged files; each exe differs by a tail, so that the one left
    # installed shows which build put it there.
    def build(version, tail):
        stage = os.path.join(folder, "stage-" + tail)
        shutil.copytree(os.environ.get("ZV_MSI_STAGE", ""), stage)
        with open(os.path.join(stage, "zvtool.exe"), "ab") as f:
            f.write(tail.encode())
        out = os.path.join(folder, "zvtool-%s-%s-win64.msi" % (version, tail))
        p = subprocess.run([os.environ.get("ZV_MAKE_MSI", ""), version, "ZV", stage, out], capture_output=True,
                           text=True)
        expect(os.path.exists(out), "make-msi made no MSI of %s: rc %d\n%s" % (version, p.returncode, p.stderr))
        return out, os.path.join(stage, "zvtool.exe")

    def holds(exe_built):
        with open(exe, "rb") as installed, open(exe_built, "rb") as built:
            return installed.read() == built.read()

    old, _ = build("0.9.0", "older")
    rebuilt, rebuilt_exe = build(version, "rebuilt")
    msiexec("/i", windows_path(old))
    try:
        expect(uninstall_entries() == ["0.9.0"], "entries after installing 0.9.0: %s" % uninstall_entries())
        msiexec("/i", windows_path(msi))
        installed()
        # A second build of the same version replaces the first.
        msiexec("/i", windows_path(rebuilt))
        expect(uninstall_entries() == [version], "entries after a rebuild of %s: %s" % (version, uninstall_entries()))
        expect(holds(rebuilt_exe), "the rebuild did not replace the installed exe")
        # An older one is refused while a newer is installed.
        msiexec("/i", windows_path(old), check=False)
        expect(uninstall_entries() == [version] and holds(rebuilt_exe),
               "installing 0.9.0 over %s left: %s" % (version, uninstall_entries()))
    except Failure:
        # What a failed upgrade left, not to be found by the next run.
        for m in (rebuilt, msi, old):
            msiexec("/x", windows_path(m), check=False)
        raise
    msiexec("/x", windows_path(rebuilt))
    removed()


def case_sign(folder):
    """scripts/sign signs the exe and the MSI with a certificate file and its
    password, given in a file or the environment, so that osslsigncode's
    verify accepts them and the signed exe still runs; the password is on
    no command line, and a wrong one signs nothing."""
    sign = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "sign")
    real = shutil.which("osslsigncode")
    expect(real and shutil.which("openssl"), "osslsigncode or openssl missing (scripts/setup --windows)")
    password = "line Pa55 %$!"
    key, cert, pfx = (os.path.join(folder, n) for n in ("key.pem", "cert.pem", "line.pfx"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=zvtool test signer", "-addext", "extendedKeyUsage=codeSigning"],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx, "-passout", "env:PW"],
                   check=True, capture_output=True, env=dict(os.environ, PW=password))
    # osslsigncode behind a stand-in that notes each command line it gets.
    shims, argv_log = os.path.join(folder, "bin"), os.path.join(folder, "argv.txt")
    os.makedirs(shims)
    with open(os.path.join(shims, "osslsigncode"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> %s\nexec %s "$@"\n' % (argv_log, real))
    os.chmod(os.path.join(shims, "osslsigncode"), 0o755)
    exe, msi = os.path.join(folder, "zvtool.exe"), os.path.join(folder, "zvtool.msi")
    shutil.copy(TOOL, exe)
    shutil.copy(os.environ.get("ZV_MSI", ""), msi)
    pwfile = os.path.join(folder, "password.txt")
    with open(pwfile, "w") as f:
        f.write(password + "\n")

    def run_sign(file, **given):
        env = dict(os.environ, PATH=shims + os.pathsep + os.environ["PATH"], ZV_SIGN_CERT=pfx)
        env.pop("ZV_SIGN_PASSWORD", None)
        env.pop("ZV_SIGN_PASSWORD_FILE", None)
        env.update(given)
        return subprocess.run(["bash", sign, file], capture_output=True, text=True, env=env)

    def verify(file):
        return subprocess.run([real, "verify", "-CAfile", cert, "-in", file], capture_output=True, text=True)

    expect(verify(exe).returncode != 0, "the exe verifies before it is signed")
    with open(exe, "rb") as f:
        unsigned = f.read()
    p = run_sign(exe, ZV_SIGN_PASSWORD="not it")
    with open(exe, "rb") as f:
        expect(p.returncode != 0 and f.read() == unsigned, "a wrong password: rc %d\n%s" % (p.returncode, p.stderr))
    for file, given in ((exe, {"ZV_SIGN_PASSWORD_FILE": pwfile}), (msi, {"ZV_SIGN_PASSWORD": password})):
        p = run_sign(file, **given)
        expect(p.returncode == 0, "scripts/sign %s: rc %d\n%s" % (file, p.returncode, p.stderr))
        expect(password not in p.stdout + p.stderr, "scripts/sign showed the password")
        v = verify(file)
        expect(v.returncode == 0, "osslsigncode verify %s: rc %d\n%s" % (file, v.returncode, v.stdout + v.stderr))
    with open(argv_log) as f:
        lines = f.read()
    calls = lines.splitlines()
    expect(len(calls) == 3 and all(c.startswith("sign ") for c in calls) and password not in lines,
           "osslsigncode's command lines: %s" % lines)
    r = subprocess.run(["wine", exe, "--version"], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    expect(r.returncode == 0 and r.stdout.startswith(b"zvtool 1.1."), "the signed exe: rc %d" % r.returncode)


STATION_TITLE = "ZV40测试工具 - 工位模式"


class StationWindow:
    """zvtool.exe --station on the test's display, read as the operator sees
    it (the window's controls and its list's rows, by window_texts.exe) and
    clicked with xdotool."""

    def __init__(self):
        self.texts_exe = os.environ.get("ZV_WINDOW_TEXTS_EXE", "")
        expect(self.texts_exe and os.path.exists(self.texts_exe), "ZV_WINDOW_TEXTS_EXE not given")
        expect(os.environ.get("DISPLAY") and shutil.which("xdotool"), "no display or no xdotool")
        self.proc = subprocess.Popen(["wine", TOOL, "--station"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def read(self):
        """(controls by text, rows): controls map a text to its screen rectangle."""
        p = subprocess.run(["wine", self.texts_exe, STATION_TITLE], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60)
        controls, rows = {}, []
        for line in p.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines():
            cells = line.split("\t")
            if len(cells) == 4 and cells[1] != "SysListView32" and cells[3]:
                controls[cells[3]] = [int(v) for v in cells[2].split()]
            elif len(cells) == 8:  # the row's number, its six cells, and its buttons' cell
                rows.append(cells[1:7])
        return controls, rows

    def wait(self, what, until, seconds=90):
        end = time.monotonic() + seconds
        seen = ({}, [])
        while time.monotonic() < end:
            expect(self.proc.poll() is None, "the station window ended: rc %s" % self.proc.returncode)
            seen = self.read()
            if until(*seen):
                return seen
            time.sleep(0.2)
        raise Failure("%s; the window shows:\n%s\n%s" % (what, sorted(seen[0]), "\n".join(map(str, seen[1]))))

    def click(self, controls, text):
        left, top, right, bottom = controls[text]
        subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1"],
                       check=True)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", *keys], check=True)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(30)


def case_station(folder):
    """The station window upgrades four units on COM5 to COM8 at once and
    shows each done, and a second 全部开始 leaves them alone; then, in the
    station opened again, a unit pulled mid-run (its simulator killed) shows
    failed while the others finish, and closing while they run asks first."""
    ports = ["COM5", "COM6", "COM7", "COM8"]
    image = random.Random(9).randbytes(62 * 1600)
    padded = image + bytes(-len(image) % 62)
    hexfile = os.path.join(folder, "ZV40.hex")
    with open(hexfile, "w") as f:
        f.write(intel_hex(image))
    # The job and the slots as the window remembers them between runs.
    conf = os.path.join(machine_data(), "station.conf")
    os.makedirs(os.path.dirname(conf), exist_ok=True)
    with open(conf, "w", encoding="utf-8") as f:
        f.write("firmware=%s\n" % windows_path(hexfile) + "".join("slot=path\t%s\n" % p for p in ports))
    # At the line's speed, so that a unit is pulled while its transfer runs.
    sims = []
    window = None
    try:
        for p in ports:
            os.makedirs(os.path.join(folder, p))
            sims.append(Sim(os.path.join(folder, p), "--baud", "115200", link=com_link(int(p[3:]))))
        window = StationWindow()
        controls, rows = window.wait("the four slots are not listed",
                                     lambda c, r: [x[0] for x in r] == ports and "全部开始" in c)
        expect([x[4] for x in rows] == ["空闲"] * 4, "slots before the start: %s" % rows)
        window.click(controls, "全部开始")
        controls, rows = window.wait("the four units did not all finish",
                                     lambda c, r: [x[4] for x in r] == ["完成"] * 4 and any(t.startswith("通过 4 台")
                                                                                         for t in c))
        expect([x[5] for x in rows] == ["程序下载成功"] * 4 and [x[2] for x in rows] == ["100%"] * 4,
               "rows when done: %s" % rows)
        expect(any(t.startswith("通过 4 台    失败 0 台    一次通过率 100.0%") for t in controls),
               "counters: %s" % sorted(controls))
        for sim in sims:
            d = sim.read_state(lambda s: s.get("download", {}).get("ended")).get("download", {})
            expect(d.get("sha256") == hashlib.sha256(padded).hexdigest(), "a unit's payload differs: %s" % d)

        # 全部开始 again leaves the passed units alone: a COM port that stays
        # cannot tell a new unit, so each slot's own 下一台 says there is one.
        window.click(controls, "全部开始")
        controls, rows = window.wait("a second start did not leave the passed units alone",
                                     lambda c, r: any(t.startswith("4台已通过，未再开始") for t in c))
        expect([x[4] for x in rows] == ["完成"] * 4, "rows after a second start: %s" % rows)

        # The next four, in the station opened again; COM7's unit is pulled
        # once its transfer is under way. Nothing runs: no question.
        window.key("alt+F4")
        window.proc.wait(30)
        window = StationWindow()
        controls, rows = window.wait("the four slots are not listed again",
                                     lambda c, r: [x[0] for x in r] == ports and "全部开始" in c)
        window.click(controls, "全部开始")
        window.wait("COM7's transfer never showed",
                    lambda c, r: len(r) == 4 and r[2][4] == "程序下载中" and r[2][2] != "0%")
        sims[2].proc.kill()
        sims[2].proc.wait(5)
        # Closing now asks first (the box, which has the window's title, is
        # the one found while it is open); 取消 is the default and keeps the window.
        window.key("alt+F4")
        controls, _ = window.wait("closing while units run did not ask",
                                  lambda c, r: "正在下载，退出将中止下载。确定退出吗？" in c and "取消" in c)
        window.key("Return")
        # (The counters and the rows are read one after the other: the wait
        # takes both at once, so a unit ending between the two reads is not
        # taken for a miscount.)
        controls, rows = window.wait("the pulled unit did not show failed while the others finished, counted so",
                                     lambda c, r: [x[4] for x in r] == ["完成", "完成", "失败", "完成"] and
                                     any(t.startswith("通过 3 台    失败 1 台    一次通过率 75.0%") for t in c))
        expect(window.proc.poll() is None, "the window closed without its question")
        # Why it failed, in the operator's words: the step and the lost port.
        expect(rows[2][5] == "程序下载失败：串口连接已断开", "the pulled unit's line: %s" % rows[2])
        # Nothing runs: the window closes without a question.
        window.key("alt+F4")
        window.proc.wait(30)
        expect(window.proc.returncode == 0, "rc %d" % window.proc.returncode)
    finally:
        if window:
            window.stop()
        for sim in sims:
            sim.stop()
        if os.path.exists(conf):
            os.unlink(conf)


CASES = {
    "Connect": case_connect,
    "Firmware": case_firmware,
    "Picture": case_picture,
    "RefusedFile": case_refused_file,
    "PortLost": case_port_lost,
    "PortHeld": case_port_held,
    "IdleHangUp": case_idle_hang_up,
    "CliUpgrade": case_cli_upgrade,
    "CliRefused": case_cli_refused,
    "ConsoleClose": case_console_close,
    "ConsolePrompt": case_console_prompt,
    "ConsoleBench": case_console_bench,
    "Help": case_help,
    "RecordLocal": case_record_local,
    "RecordServer": case_record_server,
    "RecordServerTls": case_record_server_tls,
    "Msi": case_msi,
    "MsiMachine": case_msi_machine,
    "Sign": case_sign,
    "Station": case_station,
}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print("usage: wine_e2e.py " + "|".join(CASES), file=sys.stderr)
        return 2
    if not (TOOL and SIM and COM5 and os.path.exists(SIM) and shutil.which("wine")):
        print("skipped: needs ZV_TOOL_EXE, ZV_SIM, ZV_COM5_LINK and Wine (scripts/test-windows sets them)")
        return SKIP
    folder = tempfile.mkdtemp(prefix="zv-wine-e2e-")
    try:
        CASES[sys.argv[1]](folder)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
