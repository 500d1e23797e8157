// sound_worklet.js: plays the program's mix in the order it was made. Pieces
// come tagged with their first stream frame; the worklet tells the page which
// stream frame it plays at which frame of the audio context, whenever that
// changes (at the start, after a gap), and counts the frames it had nothing
// for once the music had begun (gaps; the page marks the pieces from the
// music's first sound on).
class DzdFeed extends AudioWorkletProcessor {
  constructor() {
    super();
    this.pieces = [];
    this.head = null;
    this.at = 0;  // the next frame of head to play
    this.offset = null;  // stream frame less context frame
    this.started = false;
    this.ended = false;
    this.gaps = 0;
    this.fadeLength = 0;
    this.fadeLeft = -1;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.samples) {
        if (!this.ended) this.pieces.push(m);
      } else if (m.fade !== undefined) {
        // The next frames fade out, and what is queued behind them goes.
        this.fadeLength = Math.max(1, m.fade);
        this.fadeLeft = this.fadeLength;
      }
    };
  }

  end() {
    this.ended = true;
    this.pieces = [];
    this.head = null;
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const n = left.length;
    let first = -1;  // the stream frame of this block's first sample
    let i = 0;
    while (i < n && !this.ended) {
      if (!this.head) {
        this.head = this.pieces.shift() || null;
        this.at = 0;
        if (!this.head) break;
        if (this.head.music) this.started = true;
      }
      const s = this.head.samples;
      const frames = s.length >> 1;
      if (first < 0) first = this.head.first + this.at - i;
      while (i < n && this.at < frames) {
        let gain = 1;
        if (this.fadeLeft >= 0) {
          gain = this.fadeLeft / this.fadeLength;
          if (--this.fadeLeft < 0) {
            this.end();
            break;
          }
        }
        left[i] = s[2 * this.at] * gain;
        right[i] = s[2 * this.at + 1] * gain;
        ++i;
        ++this.at;
      }
      if (this.head && this.at >= frames) this.head = null;
    }
    if (i < n) {
      left.fill(0, i);
      if (right !== left) right.fill(0, i);
      if (this.started && !this.ended) this.gaps += n - i;
    }
    if (first >= 0 && first - currentFrame !== this.offset) {
      this.offset = first - currentFrame;
      this.port.postMessage({offset: this.offset, gaps: this.gaps});
    }
    return true;
  }
}
registerProcessor('dzd-feed', DzdFeed);
