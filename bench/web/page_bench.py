#!/usr/bin/python3
# bench/web/page_bench.py PAGE_FOLDER [SECONDS]: figures for the page in
# Debian's Chromium (headless; and headful under Xvfb where there is one):
#   - the files' sizes, raw and gzipped;
#   - the prompt's time after the browser started, and a key to the first
#     picture (by the page's clock);
#   - Chromium's whole CPU (every process of it) over SECONDS of the show
#     (default 60), as a share of one core;
#   - the frames the page's audio worklet had nothing for (gaps).
import gzip
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import devtools  # noqa: E402

PAGE = os.path.abspath(sys.argv[1])
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
TICK = os.sysconf("SC_CLK_TCK")


def sizes():
    total_raw = total_gz = 0
    print("files (raw, gzip -9):")
    for name in sorted(os.listdir(PAGE)):
        data = open(os.path.join(PAGE, name), "rb").read()
        packed = len(gzip.compress(data, 9))
        total_raw += len(data)
        total_gz += packed
        print("  %-20s %9d %9d" % (name, len(data), packed))
    print("  %-20s %9d %9d" % ("all", total_raw, total_gz))


def session_cpu_seconds(sid):
    """User and system time of every process in the session sid."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            fields = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid:  # field 6 of stat: the session
            total += int(fields[11]) + int(fields[12])
    return total / TICK


def one_run(label, display=None):
    server = devtools.page_server(PAGE)
    started = time.time()
    b = devtools.browser(server.url + "index.html", display=display)
    try:
        if not b.wait_for("window.dzd_times && window.dzd_times.prompt !== null", 60):
            print("%s: no prompt" % label)
            return
        origin = b.evaluate("performance.timeOrigin")
        prompt = b.evaluate("window.dzd_times.prompt")
        print("%s: prompt %.2f s after the browser started (%.0f ms after the page's start)"
              % (label, (origin + prompt) / 1000 - started, prompt))
        time.sleep(0.5)
        b.space()
        first = b.wait_for("window.dzd_times.first_picture !== null && "
                           "window.dzd_times.first_picture - window.dzd_times.key", 10)
        print("%s: key to first picture %.1f ms" % (label, first or -1))
        sid = os.getsid(b.process.pid)
        gaps0 = b.evaluate("dzd_sound.gaps()")
        cpu0, wall0 = session_cpu_seconds(sid), time.monotonic()
        time.sleep(SECONDS)
        cpu1, wall1 = session_cpu_seconds(sid), time.monotonic()
        gaps1 = b.evaluate("dzd_sound.gaps()")
        pictures = b.evaluate("window.dzd_times.pictures")
        rate = b.evaluate("dzd_sound.rate()") or 48000
        print("%s: Chromium's CPU over %.0f s of the show: %.1f %% of one core (%d pictures drawn)"
              % (label, wall1 - wall0, 100 * (cpu1 - cpu0) / (wall1 - wall0), pictures))
        print("%s: sound gaps: %d frames (%.1f ms) in that time, %d before" %
              (label, gaps1 - gaps0, 1000 * (gaps1 - gaps0) / rate, gaps0))
    finally:
        b.close()
        server.close()


def main():
    if not devtools.chromium_path() or not os.path.isfile(os.path.join(PAGE, "index.html")):
        print("no Chromium or no page (make web)")
        return
    sizes()
    one_run("headless")
    if shutil.which("Xvfb"):
        display = ":%d" % (140 + os.getpid() % 50)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        try:
            one_run("Xvfb", display=display)
        finally:
            xvfb.terminate()
            xvfb.wait()


main()
