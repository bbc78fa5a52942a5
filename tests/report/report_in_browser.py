#!/usr/bin/env python3
"""The line report's page as a browser draws it.

Writes the record of known units (tests/support/ReportFixture.h), has zvtool
write its report page, and lets headless Chromium draw it. In the picture
every chart is there, and the bars of the units-per-day chart have the sizes
the fixture's numbers give: its axis runs to 5 units over 200 px, so 40 px a
unit, and two days share 600 px, so a bar is 210 px wide and the second
starts 300 px after the first.

  report_in_browser.py ZVTOOL FIXTURE_WRITER     (exit 77: no chromium here)
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

# The page's colours (src/report/Render.cpp), one set per chart.
DAY_PASSED = (0x2E, 0x7D, 0x32)
DAY_FAILED = (0xC6, 0x28, 0x28)
EVERY_CHART = {
    "units per day": DAY_PASSED,
    "causes": (0xD8, 0x43, 0x15),
    "ports": (0x66, 0xBB, 0x6A),
    "hours": (0x5C, 0x6B, 0xC0),
    "cycle time": (0x00, 0x83, 0x8F),
}


def boxes(image, colour):
    """Bounding boxes (x0, y0, x1, y1), exclusive ends, of the areas of one exact colour."""
    w, h = image.size
    px = image.load()
    seen = set()
    found = []
    for y in range(h):
        for x in range(w):
            if (x, y) in seen or px[x, y][:3] != colour:
                continue
            stack = [(x, y)]
            seen.add((x, y))
            x0, y0, x1, y1 = x, y, x, y
            while stack:
                cx, cy = stack.pop()
                x0, y0, x1, y1 = min(x0, cx), min(y0, cy), max(x1, cx), max(y1, cy)
                for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                    if 0 <= nx < w and 0 <= ny < h and (nx, ny) not in seen and px[nx, ny][:3] == colour:
                        seen.add((nx, ny))
                        stack.append((nx, ny))
            found.append((x0, y0, x1 + 1, y1 + 1))
    return found


def bars(image, colour):
    """The bars of a colour, left to right; legend swatches (10 px) are not bars."""
    return sorted(b for b in boxes(image, colour) if b[2] - b[0] > 12)


def main():
    tool, writer = sys.argv[1], sys.argv[2]
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("no chromium on PATH (scripts/setup installs Debian's)")
        return 77
    with tempfile.TemporaryDirectory(prefix="zvreport-") as tmp:
        data = os.path.join(tmp, "data")
        os.makedirs(os.path.join(data, "zvtool"))
        env = dict(os.environ, XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(tmp, "config"), TZ="CST-8")
        subprocess.run([writer, os.path.join(data, "zvtool", "records.sqlite")], check=True, env=env)
        page = os.path.join(tmp, "report.html")
        subprocess.run([tool, "report", "--local", "--since", "2027-01-04", "--until", "2027-01-05", "--html", page],
                       check=True, env=env, timeout=60)
        text = open(page, encoding="utf-8").read()
        for outside in ("http:", "https:", "src=", "<script"):
            if outside in text:
                print("the page refers outside itself:", outside)
                return 1

        shot = os.path.join(tmp, "shot.png")
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + os.path.join(tmp, "chromium"), "--hide-scrollbars",
                "--force-device-scale-factor=1", "--window-size=1000,4000", "--screenshot=" + shot,
                "file://" + page]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium will not start as root without it
        subprocess.run(args, check=True, env=env, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        image = Image.open(shot).convert("RGB")

        failures = []
        for name, colour in EVERY_CHART.items():
            if not bars(image, colour):
                failures.append("the %s chart has no bars" % name)
        passed, failed = bars(image, DAY_PASSED), bars(image, DAY_FAILED)
        # 01-04: 2 passed, 2 failed; 01-05: 3 passed, 2 failed.
        want_passed, want_failed = [80, 120], [80, 80]
        got_passed = [b[3] - b[1] for b in passed]
        got_failed = [b[3] - b[1] for b in failed]
        if got_passed != want_passed:
            failures.append("passed bars are %s px high, not %s" % (got_passed, want_passed))
        if got_failed != want_failed:
            failures.append("failed bars are %s px high, not %s" % (got_failed, want_failed))
        if len(passed) == 2 and len(failed) == 2:
            for p, f in zip(passed, failed):
                if p[2] - p[0] != 210 or f[2] - f[0] != 210:
                    failures.append("a bar is not 210 px wide: %s %s" % (p, f))
                if f[3] != p[1] or f[0] != p[0]:
                    failures.append("a failed part does not sit on its passed part: %s %s" % (p, f))
            if passed[1][0] - passed[0][0] != 300:
                failures.append("the days' bars are not 300 px apart: %s" % passed)
            if passed[0][3] != passed[1][3]:
                failures.append("the bars do not stand on one axis: %s" % passed)
        for f in failures:
            print(f)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
