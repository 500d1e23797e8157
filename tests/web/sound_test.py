#!/usr/bin/python3
# tests/web/sound_test.py PAGE_FOLDER RENDER_TOOL MODULE: the page in a
# headful Chromium under Xvfb, its sound going to a private PulseAudio
# daemon's null sink at 48 kHz, recorded from the sink's monitor. A key
# starts the show; the recording must be libxmp's own render of the module
# (RENDER_TOOL --render), sample for sample, for several seconds from the
# music's first sound. Exit status 77 (skipped) without Chromium, Xvfb,
# PulseAudio or a page.
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import devtools
except ImportError as e:
    print("skipped: %s (python3-websocket)" % e)
    sys.exit(77)

PAGE, RENDER, MODULE = (os.path.abspath(a) for a in sys.argv[1:4])
RATE = 48000
FRAME = 4  # stereo, signed 16-bit
HEARD_SECONDS = 6  # compared, from the music's first sound


def first_sound(data):
    """The first frame that is not silence."""
    for at in range(0, len(data) - FRAME + 1, FRAME):
        if data[at:at + FRAME] != b"\0\0\0\0":
            return at // FRAME
    return -1


def main():
    if not devtools.chromium_path():
        print("skipped: no Chromium (make test-deps installs it)")
        return 77
    for tool in ("Xvfb", "pulseaudio", "parec"):
        if not shutil.which(tool):
            print("skipped: no %s (make test-deps installs it)" % tool)
            return 77
    if devtools.page_unavailable(PAGE):
        print("skipped: no page could be built here: %s" % devtools.page_unavailable(PAGE))
        return 77
    if not os.path.isfile(os.path.join(PAGE, "index.html")):
        print("skipped: no page in %s (make web)" % PAGE)
        return 77 if not shutil.which("emcc") else 1
    folder = tempfile.mkdtemp(prefix="dzd-web-sound-")
    display = ":%d" % (150 + os.getpid() % 40)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pulse = devtools.private_pulse(folder)
    server = devtools.page_server(PAGE)
    browser = None
    try:
        time.sleep(0.5)
        if not os.path.exists(pulse.socket):
            print("pulseaudio did not start")
            return 1
        recording = os.path.join(folder, "heard.raw")
        pulse.record(recording)
        browser = devtools.browser(server.url + "index.html", display=display, env=pulse.env)
        if not browser.wait_for("window.dzd_times && window.dzd_times.prompt !== null", 60):
            print("no prompt")
            return 1
        browser.space()
        if not browser.wait_for("dzd_sound.heard() > 0", 10):
            print("the page's sound never started")
            return 1
        time.sleep(HEARD_SECONDS + 2)
        gaps = browser.evaluate("dzd_sound.gaps()")
    finally:
        if browser:
            browser.close()
        server.close()
        pulse.stop()
        xvfb.terminate()
        xvfb.wait()
    heard = open(recording, "rb").read()
    shutil.rmtree(folder, ignore_errors=True)
    render = subprocess.run([RENDER, "--render", str(HEARD_SECONDS + 2), MODULE], stdout=subprocess.PIPE,
                            check=True).stdout
    return judge(heard, render, gaps)


def pieces_of_render(heard, render):
    """Walks the sound heard against the render: the pieces of the render
    heard, in order, and what lies between them. A dropout on the way to the
    speaker (the browser's audio service or the server writing late) is
    silence in place of sound, and that sound is lost. Gives (pieces, each
    [heard frame, render frame, frames]; the dropouts, each [heard frame,
    frames of silence, render frames lost]; the heard frame where the sound
    stopped being the render, or None)."""
    pieces, dropouts = [], []
    i = j = 0
    F = FRAME
    while i * F < len(heard) and j * F < len(render):
        start_i, start_j = i, j
        while i * F < len(heard) and j * F < len(render) and heard[i * F:i * F + F] == render[j * F:j * F + F]:
            i += 1
            j += 1
        if i > start_i:
            pieces.append([start_i, start_j, i - start_i])
        if i * F >= len(heard) or j * F >= len(render):
            return pieces, dropouts, None
        silent_from = i
        while i * F < len(heard) and heard[i * F:i * F + F] == b"\0\0\0\0":
            i += 1
        if i * F >= len(heard):
            return pieces, dropouts, None  # silence to the end: the show stopped
        # The sound after the silence: where in the render, a little later on?
        at = render.find(heard[i * F:i * F + 64 * F], j * F)
        while at >= 0 and at % F:
            at = render.find(heard[i * F:i * F + 64 * F], at + 1)
        if i == silent_from or at < 0 or (at // F - j) > RATE // 5:
            return pieces, dropouts, i
        dropouts.append([silent_from, i - silent_from, at // F - j])
        j = at // F
    return pieces, dropouts, None


def judge(heard, render, gaps):
    r0, h0 = first_sound(render), first_sound(heard)
    if h0 < 0:
        print("nothing was heard (%d bytes recorded)" % len(heard))
        return 1
    frames = HEARD_SECONDS * RATE
    heard = heard[h0 * FRAME:(h0 + frames) * FRAME]
    render = render[r0 * FRAME:]
    if len(heard) < frames * FRAME:
        print("the recording ends %.2f s after the music's first sound" % (len(heard) / FRAME / RATE))
        return 1
    pieces, dropouts, stray = pieces_of_render(heard, render)
    played = sum(p[2] for p in pieces)
    print("the page's worklet had nothing to play for %d frames" % gaps)
    for at, silent, lost in dropouts:
        print("  a dropout on the way to the speaker at %.3f s: %.1f ms of silence, %.1f ms of sound lost"
              % (at / RATE, 1000 * silent / RATE, 1000 * lost / RATE))
    if stray is not None:
        print("at %.3f s the sound heard is no longer libxmp's render" % (stray / RATE))
        return 1
    print("%.1f of %d s heard are libxmp's render sample for sample, in %d pieces"
          % (played / RATE, HEARD_SECONDS, len(pieces)))
    # Dropouts come from a busy machine (PulseAudio's own underruns); the
    # page's own part is the worklet's gaps, and sound that is not the render.
    if played < 0.9 * frames or gaps > 0:
        return 1
    return 0


sys.exit(main())
