// screen.js: the page's canvas. A picture comes as w x h words 0xAARRGGBB
// (the VGA's 320x200, or the 720x400 text screen); it is uploaded as it is
// and scaled on the GPU to the largest 4:3 rectangle the canvas holds,
// "sharp bilinear": every source pixel an equal block, blended only where
// two blocks meet, so it stays crisp at any size. Without WebGL a 2D canvas
// scales it, nearest pixel.
'use strict';

function make_screen(canvas) {
  let gl = null;
  let program = null;
  let texture = null;
  let tex_w = 0;
  let tex_h = 0;
  let last = null;  // {pixels, w, h}: drawn again after a resize
  let fallback = null;

  const vertex_source = `
    attribute vec2 corner;
    varying vec2 at;
    void main() {
      at = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;
  // The texel is moved so that linear filtering blends only across the
  // last output pixel of each source pixel; the words' bytes are B, G, R, A.
  const fragment_source = `
    precision highp float;
    uniform sampler2D picture;
    uniform vec2 size;
    uniform vec2 scale;
    varying vec2 at;
    void main() {
      vec2 texel = at * size;
      vec2 inside = fract(texel) - 0.5;
      vec2 region = 0.5 - 0.5 / scale;
      vec2 moved = floor(texel) + (inside - clamp(inside, -region, region)) * scale + 0.5;
      gl_FragColor = vec4(texture2D(picture, moved / size).bgr, 1.0);
    }`;

  function compile(type, source) {
    const s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
  }

  function start_gl() {
    gl = canvas.getContext('webgl', {alpha: false, antialias: false, depth: false, powerPreference: 'low-power'});
    if (!gl) return false;
    program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertex_source));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragment_source));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      gl = null;
      return false;
    }
    gl.useProgram(program);
    const corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const at = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
    texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return true;
  }

  // The largest 4:3 rectangle in the canvas, centred, in whole pixels.
  function fit(w, h) {
    let pw = w;
    let ph = Math.floor((w * 3) / 4);
    if (ph > h) {
      ph = h;
      pw = Math.floor((h * 4) / 3);
    }
    return {x: Math.floor((w - pw) / 2), y: Math.floor((h - ph) / 2), w: pw, h: ph};
  }

  function match_size() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }

  function draw_gl(pixels, w, h) {
    const bytes = new Uint8Array(pixels.buffer, pixels.byteOffset, w * h * 4);
    if (w !== tex_w || h !== tex_h) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
      tex_w = w;
      tex_h = h;
    } else {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
    }
    const r = fit(canvas.width, canvas.height);
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.viewport(r.x, canvas.height - r.y - r.h, r.w, r.h);
    gl.uniform2f(gl.getUniformLocation(program, 'size'), w, h);
    gl.uniform2f(gl.getUniformLocation(program, 'scale'), Math.max(1, r.w / w), Math.max(1, r.h / h));
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  function draw_2d(pixels, w, h) {
    if (!fallback) fallback = {ctx: canvas.getContext('2d'), off: document.createElement('canvas')};
    const {ctx, off} = fallback;
    off.width = w;
    off.height = h;
    const image = new ImageData(w, h);
    for (let i = 0; i < w * h * 4; i += 4) {
      image.data[i] = pixels[i + 2];
      image.data[i + 1] = pixels[i + 1];
      image.data[i + 2] = pixels[i];
      image.data[i + 3] = 255;
    }
    off.getContext('2d').putImageData(image, 0, 0);
    const r = fit(canvas.width, canvas.height);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(off, r.x, r.y, r.w, r.h);
  }

  function show(pixels, w, h) {
    match_size();
    if (!last || last.pixels.length !== pixels.length) last = {pixels: new Uint8Array(pixels.length), w: w, h: h};
    last.pixels.set(pixels);
    last.w = w;
    last.h = h;
    if (gl) draw_gl(last.pixels, w, h);
    else draw_2d(last.pixels, w, h);
  }

  if (!start_gl()) gl = null;
  window.addEventListener('resize', () => {
    if (last) show(last.pixels, last.w, last.h);
  });

  return {show: show, uses_gl: () => !!gl};
}
