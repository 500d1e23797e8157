// page.js: the page around the program: it fetches the program and its data
// (showing how far it has got), prepares the sound, runs the program
// (doridaduzadi.js, built with Emscripten) and hands it what it asks for
// through Module.page: the clock, the wait, keys, the canvas and the sound.
// When a run ends, its closing line stays on the text screen, and a key
// starts a fresh run from the prompt.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const status_line = document.getElementById('status');
  const console_text = document.getElementById('console');
  const screen = make_screen(canvas);
  const sound = make_sound();
  // For a look from the browser's console, a test or a benchmark: the sound,
  // and when things happened (performance.now()): the prompt shown, the last
  // key, the show's mode switch and its first picture after it, and how many
  // pictures were drawn.
  window.dzd_sound = sound;
  const times = (window.dzd_times = {prompt: null, key: null, mode: null, first_picture: null, pictures: 0});

  function say(text) {
    status_line.textContent = text;
    status_line.hidden = !text;
  }

  // --- the clock: the page's time, less the time it was hidden ------------

  let hidden_at = document.hidden ? performance.now() : -1;
  let hidden_total = 0;
  function now_us() {
    const t = hidden_at >= 0 ? hidden_at : performance.now();
    return (t - hidden_total) * 1000;
  }

  // --- the wait: the program's waits end early on these ------------------

  let waker = null;
  function wake() {
    if (waker) waker();
  }

  // --- keys and taps, as DOS key codes ------------------------------------

  let keys = [];
  let running = false;  // a run of the program is under way
  let ended = false;    // a run has ended: a key starts the next

  function dos_key(e) {
    if (e.key === 'Escape') return 27;
    if (e.key === 'Enter') return 13;
    if (e.key === 'Backspace') return 8;
    if (e.key === 'Tab') return 9;
    if (e.key.length === 1) return e.key.charCodeAt(0) < 128 ? e.key.charCodeAt(0) : 0;
    return 0;  // arrows, function keys: some other key, never ESC
  }

  function key_pressed(code) {
    times.key = performance.now();
    times.first_picture = null;
    sound.unlock();
    if (running) {
      keys.push(code);
      wake();
    } else if (ended) {
      start_run();
    }
  }

  function toggle_fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }

  document.addEventListener('keydown', (e) => {
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      toggle_fullscreen();
      return;
    }
    // The browser keeps its own shortcuts, and a modifier alone is no key.
    if (e.ctrlKey || e.metaKey || ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'].includes(e.key)) return;
    if (/^F\d+$/.test(e.key)) return;
    e.preventDefault();
    key_pressed(dos_key(e));
  });

  // A tap is a key (a space); two taps close together are the fullscreen
  // toggle instead, so a single tap counts once the second could no longer
  // come. The sound is unlocked at once: the tap is the gesture.
  const double_tap_ms = 300;
  let tap_timer = 0;
  canvas.addEventListener('pointerup', () => {
    sound.unlock();
    if (tap_timer) {
      clearTimeout(tap_timer);
      tap_timer = 0;
      toggle_fullscreen();
      return;
    }
    tap_timer = setTimeout(() => {
      tap_timer = 0;
      key_pressed(32);
    }, double_tap_ms);
  });
  canvas.addEventListener('dblclick', (e) => e.preventDefault());

  // --- a hidden page: the show and its music stop together ----------------

  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (hidden_at < 0) hidden_at = performance.now();
      sound.pause();
    } else {
      if (hidden_at >= 0) hidden_total += performance.now() - hidden_at;
      hidden_at = -1;
      sound.unlock();
    }
    wake();
  });

  // --- the console's lines as the page's text ------------------------------
  // (The program draws them on its text screen itself.)

  let lines = [''];

  function draw_text() {
    console_text.textContent = lines.join('\n');
  }

  // Each byte of the program's standard output: onto its text screen, and
  // into the page's text line by line.
  function console_byte(program, c) {
    if (c === null || c === undefined) return;
    program._dzd_console_byte(c);
    if (c === 10) {
      if (times.prompt === null && lines[lines.length - 1].includes('hit anykey')) times.prompt = performance.now();
      lines.push('');
      draw_text();
    } else if (c !== 13) {
      lines[lines.length - 1] += String.fromCharCode(c);
    }
  }

  // --- the files -----------------------------------------------------------

  const files = {wasm: 'doridaduzadi.wasm', data: 'doridaduzadi.dat', module: 'vaeaerae.xm'};
  const got = {};
  let wasm_module = null;

  async function fetch_all() {
    const sizes = {};
    const loaded = {};
    const show_progress = () => {
      const have = Object.values(loaded).reduce((a, b) => a + b, 0);
      const total = Object.values(sizes).reduce((a, b) => a + b, 0);
      const mb = (n) => (n / 1048576).toFixed(1);
      say(total > 0 ? `Loading… ${Math.min(100, Math.floor((100 * have) / total))} % (${mb(have)} of ${mb(total)} MB)`
                    : `Loading… ${mb(have)} MB`);
    };
    async function one(name) {
      const response = await fetch(files[name]);
      if (!response.ok) return null;
      sizes[name] = Number(response.headers.get('Content-Length')) || 0;
      loaded[name] = 0;
      if (!response.body) return new Uint8Array(await response.arrayBuffer());
      const reader = response.body.getReader();
      const parts = [];
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        parts.push(value);
        loaded[name] += value.length;
        show_progress();
      }
      const all = new Uint8Array(parts.reduce((a, p) => a + p.length, 0));
      let at = 0;
      for (const p of parts) {
        all.set(p, at);
        at += p.length;
      }
      return all;
    }
    const names = Object.keys(files);
    const results = await Promise.all(names.map((n) => one(n).catch(() => null)));
    names.forEach((n, i) => (got[n] = results[i]));
  }

  // --- a run of the program ----------------------------------------------

  const page_api = {
    nowUs: now_us,
    setWaker: (w) => (waker = w),
    hidden: () => document.hidden,
    keyWaiting: () => keys.length > 0,
    takeKey: () => (keys.length ? keys.shift() : -1),
    show: (pixels, w, h) => {
      screen.show(pixels, w, h);
      if (canvas.dataset.screen !== 'picture') return;
      const now = performance.now();
      if (times.first_picture === null) times.first_picture = now;
      ++times.pictures;
    },
    pictureMode: (on) => {
      if (on) times.mode = performance.now();
      canvas.dataset.screen = on ? 'picture' : 'text';
    },
    textClear: () => {
      lines = [''];
      draw_text();
    },
    sound: sound,
  };

  function start_run() {
    times.prompt = null;
    ended = false;
    running = true;
    keys = [];
    waker = null;
    window.dzd_run = {exit_status: null};
    create_doridaduzadi({
      page: page_api,
      printErr: (line) => console.warn(line),
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(wasm_module, imports).then((instance) => done(instance, wasm_module));
        return {};
      },
      // The program's own datafile travels appended to its program file,
      // which "#" names (/proc/self/exe): here a file of that block alone.
      // A module that could not be fetched is not there, and the program
      // says so in its own words.
      preRun: [
        (m) => {
          m.FS.init(null, (c) => console_byte(m, c), null);
          if (got.data) m.FS.writeFile('/proc/self/exe', got.data);
          if (got.module) m.FS.writeFile('/vaeaerae.xm', got.module);
        },
      ],
      onExit: (status) => {
        running = false;
        ended = true;
        canvas.dataset.screen = 'text';
        window.dzd_run.exit_status = status;
      },
    }).catch((e) => {
      running = false;
      say('The demo stopped with an error: ' + e);
    });
  }

  async function main() {
    if (typeof WebAssembly !== 'object' || !WebAssembly.instantiate) {
      say('This browser cannot run WebAssembly, which the demo needs. Any recent browser can.');
      return;
    }
    await Promise.all([fetch_all(), sound.prepare()]);
    if (!got.wasm) {
      say('The demo could not be loaded: doridaduzadi.wasm could not be fetched.');
      return;
    }
    try {
      wasm_module = await WebAssembly.compile(got.wasm);
    } catch (e) {
      say('This browser could not compile the demo\'s WebAssembly: ' + e.message);
      return;
    }
    say(sound.problem());
    const script = document.createElement('script');
    script.src = 'doridaduzadi.js';
    script.onload = start_run;
    script.onerror = () => say('The demo could not be loaded: doridaduzadi.js could not be fetched.');
    document.body.appendChild(script);
  }

  main();
})();
