#!/usr/bin/python3
# bench/web/open_page.py PAGE_FOLDER: the page in a headful Chromium on
# $DISPLAY, its sound going to the PulseAudio server the environment names,
# driven as the program is at a terminal, so that a benchmark can watch it
# from outside (the X server's pixels, the sound server's monitor): when the
# page shows its prompt this prints "hit anykey"; the first byte on standard
# input presses a key in the page (the show starts), the next one presses
# another (the show ends); then the browser closes.
import os
import sys
import termios
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import devtools  # noqa: E402


def next_byte():
    return os.read(sys.stdin.fileno(), 1)


def note(b):
    """The page's own word on its sound, where a benchmark asked for it
    (DZD_PRESENT_NOTE): the frames its worklet had nothing to play for, and
    the audio context's latencies."""
    path = os.environ.get("DZD_PRESENT_NOTE")
    if not path or not b.evaluate("!!dzd_sound.context()"):
        return
    said = b.evaluate("[dzd_sound.gaps(), dzd_sound.context().baseLatency, dzd_sound.context().outputLatency,"
                      " dzd_sound.rate()]")
    with open(path, "a") as f:
        f.write("the page: its worklet had nothing to play for %d frames; the audio context's latency %.1f ms"
                " and the output's %.1f ms at %d Hz\n" % (said[0], 1000 * (said[1] or 0), 1000 * (said[2] or 0),
                                                            said[3]))


def main():
    page = os.path.abspath(sys.argv[1])
    if not os.path.exists(os.path.join(page, "index.html")):
        print("no page in %s (make web)" % page, flush=True)
        return 1
    terminal = sys.stdin.isatty()
    if terminal:  # a key at a time, as the program reads them
        saved = termios.tcgetattr(sys.stdin.fileno())
        tty.setcbreak(sys.stdin.fileno())
    server = devtools.page_server(page)
    b = None
    try:
        b = devtools.browser(server.url + "index.html", display=os.environ["DISPLAY"])
        if not b.wait_for("window.dzd_times && window.dzd_times.prompt !== null", 60):
            print("the page showed no prompt", flush=True)
            return 1
        print("hit anykey", flush=True)
        if not next_byte():
            return 1
        b.space()
        if not next_byte():
            return 1
        note(b)
        b.space()
        b.wait_for("document.getElementById('screen').dataset.screen === 'text'", 5)
        return 0
    finally:
        if b:
            b.close()
        server.close()
        if terminal:
            termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, saved)


sys.exit(main())
