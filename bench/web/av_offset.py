#!/usr/bin/python3
# bench/web/av_offset.py PAGE_FOLDER ROWS_TOOL MODULE [RUNS]: how far each of
# the show's sixteen photograph flashes (positions 8 and 9, every eighth
# row) lands from its row's sound, in a headful Chromium under Xvfb playing
# into a private PulseAudio daemon at 48 kHz. By the page's own clock: each
# picture drawn is noted with the stream frame the audio context says is at
# the speaker then (getOutputTimestamp through the worklet's report); the
# row's sound is where libxmp's render puts it (ROWS_TOOL --rows), moved to
# where the music began in the page's stream. Printed per run: each flash's
# drawing minus its row's sound, and the mean, spread and largest; a
# picture reaches the screen some one and a half display frames after it is
# drawn, which the page's look-ahead counts in and these figures do not.
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import devtools  # noqa: E402

PAGE, ROWS, MODULE = (os.path.abspath(a) for a in sys.argv[1:4])
RUNS = int(sys.argv[4]) if len(sys.argv) > 4 else 3
RATE = 48000
LIT = 24


def flash_rows():
    out = subprocess.run([ROWS, "--rows", MODULE], stdout=subprocess.PIPE, check=True, text=True).stdout
    rows = [tuple(int(x) for x in line.split()) for line in out.splitlines()]
    return [r for r in rows if r[0] in (8, 9) and r[1] % 8 == 0], next(r[2] for r in rows if r[0] == 10)


def one_run(number, flashes, end_frame):
    folder = tempfile.mkdtemp(prefix="dzd-web-av-")
    display = ":%d" % (120 + os.getpid() % 20)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pulse = devtools.private_pulse(folder)
    server = devtools.page_server(PAGE)
    b = None
    try:
        time.sleep(0.5)
        b = devtools.browser(server.url + "index.html", display=display, env=pulse.env)
        if not b.wait_for("window.dzd_times && window.dzd_times.prompt !== null", 60):
            print("run %d: no prompt" % number)
            return None
        b.space()
        if not b.wait_for("dzd_sound.music_from() >= 0", 10):
            print("run %d: the music did not start (the screen: %s)" %
                  (number, b.evaluate("document.getElementById('screen').dataset.screen")))
            return None
        music_from = b.evaluate("dzd_sound.music_from()")
        # The render's music starts at its frame 1 (libxmp's first frame is silent).
        shift = music_from - 1
        if not b.wait_for("dzd_sound.heard() > %d" % (end_frame + shift), 150):
            print("run %d: the show did not reach position 10 (heard %s, music from %d)" %
                  (number, b.evaluate("dzd_sound.heard()"), music_from))
            return None
        draws = b.evaluate("dzd_times.draws")
        frame_ms = b.evaluate("dzd_times.frame_us") / 1000
    finally:
        if b:
            b.close()
        server.close()
        pulse.stop()
        xvfb.terminate()
        xvfb.wait()
    offsets = []
    for position, row, frame in flashes:
        stream = frame + shift
        # The flash: the first lit picture after a dark one, near its row.
        best = None
        for (t0, h0, b0), (t, h, bright) in zip(draws, draws[1:]):
            if b0 <= LIT < bright:
                row_at = t + 1000.0 * (stream - h) / RATE
                if best is None or abs(t - row_at) < abs(best):
                    best = t - row_at
        offsets.append(best)
    seen = [o for o in offsets if o is not None and abs(o) < 250]
    print("run %d: flashes drawn minus their rows' sound, ms: %s" %
          (number, " ".join("%+.0f" % o if o is not None else "-" for o in offsets)))
    if seen:
        print("run %d: %d of 16: mean %+.1f ms, spread (sd) %.1f ms, largest |offset| %.1f ms" %
              (number, len(seen), statistics.mean(seen), statistics.pstdev(seen), max(abs(o) for o in seen)))
        on_screen = [o + 1.5 * frame_ms for o in seen]
        print("run %d: on the screen 1.5 display frames (%.1f ms) later: mean %+.1f ms, from %+.1f to %+.1f ms" %
              (number, 1.5 * frame_ms, statistics.mean(on_screen), min(on_screen), max(on_screen)))
    return seen


def main():
    flashes, end_frame = flash_rows()
    if len(flashes) != 16:
        print("the module has no flash section where expected")
        return
    for n in range(1, RUNS + 1):
        one_run(n, flashes, end_frame)


main()
