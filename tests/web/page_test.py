#!/usr/bin/python3
# tests/web/page_test.py PAGE_FOLDER: the page (make web) in a headless
# Chromium, driven through the DevTools protocol: the prompt, ESC's closing
# line and a fresh run after it, a key's first picture and the show moving
# on, fullscreen on Alt+Enter and on a double tap, a module that cannot be
# fetched. Exit status 77 (skipped) when there is no Chromium, or no page
# and no Emscripten to build one.
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import devtools
except ImportError as e:
    print("skipped: %s (python3-websocket)" % e)
    sys.exit(77)

PAGE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

CONSOLE = "document.getElementById('console').textContent"
PROMPT = "All done - hit anykey (or press ESC) !"
CLOSING = "- miksi teit sen ? , a ZRM production, 1999 -"


class page_case(unittest.TestCase):
    folder = None  # the page's folder; a case may serve a changed copy
    before_page = None  # a script that makes the browser lack something

    def setUp(self):
        self.server = devtools.page_server(self.folder or PAGE)
        self.browser = devtools.browser(self.server.url + "index.html", before_page=self.before_page)

    def tearDown(self):
        self.browser.close()
        self.server.close()

    def wait_console(self, text, timeout):
        return self.browser.wait_for("%s.includes(%r)" % (CONSOLE, text), timeout)

    def exit_status(self, timeout):
        return self.browser.wait_for("window.dzd_run && window.dzd_run.exit_status !== null && "
                                     "[window.dzd_run.exit_status]", timeout)


class prompt_and_show(page_case):
    def test_prompt_lines_on_the_text_screen(self):
        self.assertTrue(self.wait_console(PROMPT, 30), "no prompt within 30 s")
        lines = self.browser.evaluate(CONSOLE).split("\n")
        self.assertIn("--[ Doridaduzadi by tumpe-rolli & voru kelpa of ZRM, 1999", lines)
        self.assertIn("--[ Loading data...", lines)
        self.assertEqual(self.browser.evaluate("document.getElementById('screen').dataset.screen"), "text")
        # The text is on the canvas too: light text on black.
        shot = self.browser.screenshot()
        self.assertIn((0, 0, 0), shot.colours(2))
        self.assertTrue(any(min(c) > 120 for c in shot.colours(1)), "no light text on the screen")

    def test_escape_gives_the_closing_line_and_a_key_starts_again(self):
        self.assertTrue(self.wait_console(PROMPT, 30))
        self.browser.escape()
        self.assertEqual(self.exit_status(10), [0])
        self.assertEqual(self.browser.evaluate(CONSOLE).strip(), CLOSING)
        self.browser.space()
        self.assertTrue(self.wait_console(PROMPT, 10), "no fresh prompt after a key")

    def test_a_key_gives_a_picture_within_a_second_and_the_show_moves_on(self):
        self.assertTrue(self.wait_console(PROMPT, 30))
        prompt_shot = self.browser.screenshot()
        self.browser.space()
        first = self.browser.wait_for("window.dzd_times.first_picture !== null && "
                                      "window.dzd_times.first_picture - window.dzd_times.key", 5)
        self.assertIsNotNone(first, "no picture within 5 s")
        self.assertLess(first, 1000)
        self.assertEqual(self.browser.evaluate("document.getElementById('screen').dataset.screen"), "picture")
        shots = []
        drawn_before = self.browser.evaluate("window.dzd_times.pictures")
        for _ in range(6):
            time.sleep(0.25)
            shots.append(self.browser.screenshot())
        drawn = self.browser.evaluate("window.dzd_times.pictures") - drawn_before
        self.assertGreater(drawn, 20, "the picture stopped changing")
        distinct = {bytes(b"".join(s.rows)) for s in shots}
        self.assertGreaterEqual(len(distinct), 3, "the screen did not change")
        self.assertNotIn(bytes(b"".join(prompt_shot.rows)), distinct)
        # Any key ends the show: the closing line, status 0.
        self.browser.space()
        self.assertEqual(self.exit_status(15), [0])
        self.assertEqual(self.browser.evaluate(CONSOLE).strip(), CLOSING)


    def test_a_tap_starts_the_show(self):
        self.assertTrue(self.wait_console(PROMPT, 30))
        self.browser.tap(300, 300)
        self.assertTrue(self.browser.wait_for("document.getElementById('screen').dataset.screen === 'picture'", 5),
                        "a tap did not start the show")

    def test_alt_enter_and_a_double_tap_toggle_fullscreen_and_are_no_key(self):
        fullscreen = "document.fullscreenElement !== null"
        self.assertTrue(self.wait_console(PROMPT, 30))
        self.browser.space()
        self.assertTrue(self.browser.wait_for("document.getElementById('screen').dataset.screen === 'picture'", 5))
        for toggle in ("alt+enter", "double tap"):
            for want in (True, False):
                if toggle == "alt+enter":
                    self.browser.key("Enter", "Enter", 13, modifiers=1)
                else:
                    self.browser.tap(300, 300)
                    self.browser.tap(300, 300)
                self.assertTrue(self.browser.wait_for("(%s) === %s" % (fullscreen, "true" if want else "false"), 5),
                                "%s did not %s fullscreen" % (toggle, "enter" if want else "leave"))
        # None of them reached the program as a key: the show goes on.
        time.sleep(0.5)
        self.assertEqual(self.browser.evaluate("document.getElementById('screen').dataset.screen"), "picture")
        self.assertIsNone(self.browser.evaluate("window.dzd_run.exit_status"))

    def test_a_hidden_page_stops_the_show_and_its_music_together(self):
        self.assertTrue(self.wait_console(PROMPT, 30))
        self.browser.space()
        self.assertTrue(self.browser.wait_for("dzd_sound.heard() > 48000", 10), "the music did not start")
        state = "[document.hidden, dzd_times.pictures, dzd_sound.heard()]"
        me = self.browser.call("Target.getTargets")["targetInfos"]
        me = next(t["targetId"] for t in me if t["type"] == "page")
        other = self.browser.call("Target.createTarget", url="about:blank")["targetId"]
        self.browser.call("Target.activateTarget", targetId=other)
        self.assertTrue(self.browser.wait_for("document.hidden", 5), "the page did not become hidden")
        time.sleep(0.3)
        hidden, pictures, heard = self.browser.evaluate(state)
        time.sleep(1.5)
        self.assertEqual(self.browser.evaluate(state), [True, pictures, heard], "the show or the music went on")
        self.browser.call("Target.activateTarget", targetId=me)
        self.browser.call("Target.closeTarget", targetId=other)
        self.assertTrue(self.browser.wait_for("!document.hidden", 5))
        # Both go on. The picture may be a still one for a while (a starved
        # browser can have finished the opening fade before the page was
        # hidden), but the next section comes within one module position.
        self.assertTrue(self.browser.wait_for("dzd_sound.heard() > %d" % (heard + 24000), 10),
                        "the music did not go on")
        self.assertTrue(self.browser.wait_for("dzd_times.pictures > %d" % pictures, 15), "the show did not go on")


class missing_module(page_case):
    def setUp(self):
        self.copy = tempfile.mkdtemp(prefix="dzd-page-")
        for name in os.listdir(PAGE):
            if name != "vaeaerae.xm":
                shutil.copy(os.path.join(PAGE, name), self.copy)
        self.folder = self.copy
        super().setUp()

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.copy)

    def test_the_players_error_line(self):
        self.assertEqual(self.exit_status(30), [1])
        lines = self.browser.evaluate(CONSOLE).strip().split("\n")
        self.assertEqual(lines[-1], "MIDAS error: File does not exist")


class without_web_audio(page_case):
    before_page = "delete window.AudioWorkletNode;"

    def test_says_so_and_plays_the_show_silently(self):
        self.assertTrue(self.wait_console(PROMPT, 30))
        status = self.browser.evaluate("document.getElementById('status').textContent")
        self.assertIn("no Web Audio", status)
        self.browser.space()
        self.assertTrue(self.browser.wait_for("dzd_times.pictures > 20", 10), "the show did not play")


class without_webassembly(page_case):
    before_page = "delete window.WebAssembly;"

    def test_says_so_in_plain_words(self):
        status = self.browser.wait_for("document.getElementById('status') && "
                                       "document.getElementById('status').textContent.includes('WebAssembly') && "
                                       "document.getElementById('status').textContent", 20)
        self.assertEqual(status, "This browser cannot run WebAssembly, which the demo needs. Any recent browser can.")


if __name__ == "__main__":
    if not devtools.chromium_path():
        print("skipped: no Chromium (make test-deps installs it)")
        sys.exit(77)
    if devtools.page_unavailable(PAGE):
        print("skipped: no page could be built here: %s" % devtools.page_unavailable(PAGE))
        sys.exit(77)
    if not os.path.isfile(os.path.join(PAGE, "index.html")):
        if not shutil.which("emcc"):
            print("skipped: no page in %s and no Emscripten to build one (make web)" % PAGE)
            sys.exit(77)
        print("no page in %s: make web builds it" % PAGE)
        sys.exit(1)
    unittest.main(verbosity=2)
