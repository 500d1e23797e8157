// sound.js: the page's sound: one AudioContext for the page's life, and for
// each run of the program a worklet node fed with its mix (sound_worklet.js).
// The frame heard is the worklet's stream frame at the context's output time
// (getOutputTimestamp, which counts the output's own latency).
'use strict';

function make_sound() {
  let context = null;
  let node = null;
  let offset = null;  // stream frame less context frame, as the worklet last said
  let heard = 0;
  let gaps = 0;
  let music_from = -1;  // the stream frame of the first sound that is not silence
  let problem = '';

  async function prepare() {
    if (!window.AudioContext || !window.AudioWorkletNode) {
      problem = 'This browser has no Web Audio worklets: the show plays without sound.';
      return;
    }
    try {
      try {
        context = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
      } catch (e) {
        context = new AudioContext({latencyHint: 'interactive'});
      }
      await context.audioWorklet.addModule('sound_worklet.js');
    } catch (e) {
      context = null;
      problem = 'The browser would not give this page its sound (' + e.message + '): the show plays without sound.';
    }
  }

  // A key or a tap: the gesture that lets the page's sound start.
  function unlock() {
    if (context && context.state === 'suspended' && !document.hidden) context.resume();
  }

  function pause() {
    if (context && context.state === 'running') context.suspend();
  }

  function release(old, frames) {
    old.port.postMessage({fade: frames});
    setTimeout(() => old.disconnect(), 250);
  }

  // A new run of the program: a worklet of its own, stream frames from 0.
  function reset() {
    if (!context) return;
    if (node) release(node, 240);
    node = new AudioWorkletNode(context, 'dzd-feed', {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
    node.port.onmessage = (e) => {
      offset = e.data.offset;
      gaps = e.data.gaps;
    };
    node.connect(context.destination);
    offset = null;
    heard = 0;
    music_from = -1;
  }

  function queue(frames, first) {
    if (!node) return;
    const samples = new Float32Array(frames.length);
    for (let i = 0; i < frames.length; ++i) {
      samples[i] = frames[i] / 32768;
      if (music_from < 0 && frames[i] !== 0) music_from = first + (i >> 1);
    }
    // The worklet counts gaps from the music's first sound on: silence
    // that comes late (at the prompt, while the data loads) is no gap.
    node.port.postMessage({first: first, samples: samples, music: music_from >= 0}, [samples.buffer]);
  }

  // The context's time at the speaker now, in seconds.
  function output_time() {
    const t = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (t && t.contextTime > 0 && t.performanceTime > 0) {
      const since = Math.min(Math.max(performance.now() - t.performanceTime, -100), 50);
      return t.contextTime + since / 1000;
    }
    return context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
  }

  function heard_frame() {
    if (!node || offset === null) return 0;
    if (context.state !== 'running') return heard;
    heard = Math.max(heard, Math.floor(output_time() * context.sampleRate) + offset);
    return heard;
  }

  return {
    prepare: prepare,
    unlock: unlock,
    pause: pause,
    problem: () => problem,
    rate: () => (context ? context.sampleRate : 0),
    running: () => !!context && context.state === 'running',
    reset: reset,
    queue: queue,
    heard: heard_frame,
    fade: (frames) => { if (node) node.port.postMessage({fade: frames}); },
    gaps: () => gaps,
    music_from: () => music_from,
    context: () => context,
  };
}
