# tests/web/devtools.py: the page in a real Chromium, driven through the
# DevTools protocol: a static server of its own for the page's folder, the
# browser (headless, or headful on a given display), keys, script results
# and screenshots (decoded here: 8-bit PNG, no other library needed).
import http.server
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request
import zlib

import websocket


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def page_unavailable(page):
    """Why the page in folder page could not be built here (the mirror had
    no source for a library: web/libraries.sh says so in web-libs), or None."""
    try:
        with open(os.path.join(os.path.dirname(page), "web-libs", "unavailable")) as f:
            return f.read().strip()
    except OSError:
        return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class quiet_handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


class page_server:
    """Serves folder on 127.0.0.1 at a free port, on a thread of its own."""

    def __init__(self, folder):
        handler = lambda *a, **k: quiet_handler(*a, directory=folder, **k)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class browser:
    """Chromium showing url; headless unless display names an X display."""

    def __init__(self, url, display=None, extra_args=(), env=None, before_page=None):
        self.profile = tempfile.mkdtemp(prefix="dzd-chromium-")
        port = free_port()
        args = [chromium_path(), "--no-sandbox", "--no-first-run", "--no-default-browser-check",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=%d" % port,
                "--window-size=960,720", "--disable-background-networking", "--disable-component-update",
                "--password-store=basic", "--use-mock-keychain"]
        if display is None:
            args += ["--headless=new", "--autoplay-policy=no-user-gesture-required"]
        args += list(extra_args) + ["about:blank"]
        run_env = dict(os.environ if env is None else env)
        if display is not None:
            run_env["DISPLAY"] = display
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=run_env,
                                        start_new_session=True)
        try:
            self.ws = self._connect(port)
            self.next_id = 0
            self.call("Page.enable")
            self.call("Runtime.enable")
            if before_page:  # a script run before the page's own, as if the browser were made so
                self.call("Page.addScriptToEvaluateOnNewDocument", source=before_page)
            self.call("Page.navigate", url=url)
        except Exception:
            self._end()
            raise

    def _connect(self, port):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/json" % port, timeout=2) as r:
                    for target in json.load(r):
                        if target.get("type") == "page":
                            return websocket.create_connection(target["webSocketDebuggerUrl"], timeout=30)
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("Chromium did not open its DevTools port")

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == my_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def wait_for(self, expression, timeout):
        """Polls expression until it is truthy; gives its value, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression)
            except RuntimeError:  # the page is not there yet
                value = None
            if value:
                return value
            time.sleep(0.02)
        return None

    def key(self, key, code, key_code, text=None, modifiers=0):
        """A key pressed and let go; modifiers as DevTools counts them (Alt 1,
        Ctrl 2, Meta 4, Shift 8)."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=key_code,
                  modifiers=modifiers)

    def tap(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def escape(self):
        self.key("Escape", "Escape", 27)

    def space(self):
        self.key(" ", "Space", 32, " ")

    def screenshot(self):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        import base64
        return decode_png(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        self._end()

    def _end(self):
        """The browser and every process it started are gone, and its profile."""
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)  # its helpers, in its own session
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        shutil.rmtree(self.profile, ignore_errors=True)


class private_pulse:
    """A PulseAudio daemon of our own at 48 kHz with one null sink."""

    def __init__(self, folder):
        # Chromium opens its stream at the server's default rate: 48 kHz, as
        # the page's, or the server would resample what it is given.
        conf = os.path.join(folder, "daemon.conf")
        with open(conf, "w") as f:
            f.write("default-sample-rate = 48000\nalternate-sample-rate = 48000\n")
        self.socket = os.path.join(folder, "native")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=folder, PULSE_CONFIG=conf, PULSE_SERVER="unix:" + self.socket)
        self.env.pop("PULSE_COOKIE", None)
        self.daemon = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit",
             "--load=module-null-sink sink_name=speakers rate=48000",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + self.socket],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(self.socket):
                break
            time.sleep(0.05)
        self.recorder = None

    def record(self, path):
        self.out = open(path, "wb")
        self.recorder = subprocess.Popen(["parec", "--device=speakers.monitor", "--raw", "--format=s16le",
                                          "--channels=2", "--rate=48000", "--latency-msec=10"],
                                         env=self.env, stdout=self.out)

    def stop(self):
        if self.recorder:
            self.recorder.send_signal(signal.SIGTERM)
            self.recorder.wait()
            self.out.close()
        self.daemon.terminate()
        self.daemon.wait()




class image:
    def __init__(self, width, height, channels, rows):
        self.width, self.height, self.channels, self.rows = width, height, channels, rows

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[x * self.channels:x * self.channels + 3])

    def colours(self, step=4):
        """The distinct colours over a grid of every step-th pixel."""
        return {self.pixel(x, y) for y in range(0, self.height, step) for x in range(0, self.width, step)}


def decode_png(data):
    """An 8-bit, non-interlaced RGB or RGBA PNG (what Chromium writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return image(width, height, channels, rows)
