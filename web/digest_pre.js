// web/digest_pre.js: the show's digest runs under node, with no page and on
// the simulated clock: no sound in the page (the mix is pulled by the clock),
// and a mode switch that has no canvas to turn to.
Module['page'] = {sound: {rate: function() { return 0; }}, pictureMode: function() {}, show: function() {}};
