// platform/web/page_library.js: what the program asks of its page (web/page/page.js
// hands it over as Module.page), as functions the C++ side calls: the page's
// clock, the one wait that gives control back to the browser, keys, the
// canvas and the sound. Declared in platform/web/page.h.
mergeInto(LibraryManager.library, {
  // The page's clock in microseconds: it stands still while the page is hidden.
  dzd_page_now_us: function() { return Module['page'].nowUs(); },

  // Gives control back to the browser for at most ms milliseconds: a key, a
  // tap, the page coming back into view or the sound starting ends it early.
  // The program's only way to let time pass (ASYNCIFY unwinds and rewinds it).
  // Plain setTimeout: ASYNCIFY keeps the runtime alive while the program
  // sleeps, and a timer cleared by an early wake must not hold it for good.
  dzd_page_wait__deps: ['$callUserCallback'],
  dzd_page_wait__async: true,  // how later Emscriptens mark it; this one reads ASYNCIFY_IMPORTS
  dzd_page_wait: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      var done = false;
      var timer = 0;
      var wake = function() {
        if (done) return;
        done = true;
        clearTimeout(timer);
        Module['page'].setWaker(null);
        callUserCallback(wakeUp);
      };
      Module['page'].setWaker(wake);
      timer = setTimeout(wake, ms);
    });
  },

  dzd_page_hidden: function() { return Module['page'].hidden() ? 1 : 0; },
  dzd_page_key_waiting: function() { return Module['page'].keyWaiting() ? 1 : 0; },
  dzd_page_take_key: function() { return Module['page'].takeKey(); },

  // The canvas: a picture of w x h pixels, 0xAARRGGBB words in memory.
  dzd_page_show: function(pixels, w, h) { Module['page'].show(HEAPU8.subarray(pixels, pixels + w * h * 4), w, h); },
  dzd_page_picture_mode: function(on) { Module['page'].pictureMode(!!on); },
  dzd_page_text_clear: function() { Module['page'].textClear(); },

  // The sound: 0 Hz when the page has none.
  dzd_sound_rate: function() { return Module['page'].sound.rate(); },
  dzd_sound_running: function() { return Module['page'].sound.running() ? 1 : 0; },
  dzd_sound_queue: function(frames, count, first) {
    Module['page'].sound.queue(HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2), first);
  },
  dzd_sound_heard: function() { return Module['page'].sound.heard(); },
  dzd_sound_fade: function(frames) { Module['page'].sound.fade(frames); },
  dzd_sound_reset: function() { Module['page'].sound.reset(); },
});
