// The page around the game: loading bar, messages, the save's lock, the save-code overlay, the
// save's safety (persistent storage, install, files), Web Audio, and the arguments tests pass in
// the address (?args=...&input=URL).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const canvas = $('canvas');
  let audioContext = null;
  let audioNode = null;
  let audioWanted = true;
  let touched = false;
  let mixBuffer = 0;
  // The game has asked for sound (audioStart); the context is made at the first touch.
  let audioAsked = false;
  // The rate the mixer is made at until the context says otherwise.
  const AUDIO_RATE = 48000;

  // --- sound --------------------------------------------------------------------------------
  // The worklet plays chunks of samples the page mixes on its own thread (the game's memory is
  // not shared with the audio thread). A fixed ring of AUDIO_BUFFERS chunk buffers goes back and
  // forth, each moved (transferred) rather than copied: the worklet sends a buffer it has played
  // as the ask for the next chunk, the page mixes into it and sends it back. So about
  // AUDIO_BUFFERS chunks (85 ms at 48 kHz) are asked for or queued ahead, nothing is allocated
  // once started, and each message carries a whole chunk; the worklet plays silence if the page
  // falls behind.
  const AUDIO_CHUNK = 2048;
  const AUDIO_BUFFERS = 2;
  const SCRIPT_CHUNK = 1024;
  const WORKLET = `
    class TownFeed extends AudioWorkletProcessor {
      constructor() {
        super();
        this.chunks = []; this.at = 0;
        this.port.onmessage = (e) => { this.chunks.push(e.data); };
        for (let i = 0; i < ${AUDIO_BUFFERS}; ++i) { const b = new Float32Array(${AUDIO_CHUNK}); this.port.postMessage(b, [b.buffer]); }
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        let i = 0;
        while (i < out.length && this.chunks.length > 0) {
          const c = this.chunks[0];
          const n = Math.min(out.length - i, c.length - this.at);
          out.set(c.subarray(this.at, this.at + n), i);
          i += n; this.at += n;
          if (this.at === c.length) { this.chunks.shift(); this.at = 0; this.port.postMessage(c, [c.buffer]); }
        }
        if (i < out.length) out.fill(0, i);
        return true;
      }
    }
    registerProcessor('town-feed', TownFeed);`;
  function mix(frames) {
    Module._town_audio_mix(mixBuffer, frames);
    return Module.HEAPF32.subarray(mixBuffer >> 2, (mixBuffer >> 2) + frames);
  }
  function startWorklet() {
    try {
      audioNode = new AudioWorkletNode(audioContext, 'town-feed', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
    } catch (e) {
      return startScriptNode();
    }
    audioNode.port.onmessage = (e) => {
      const chunk = e.data;
      chunk.set(mix(chunk.length));
      audioNode.port.postMessage(chunk, [chunk.buffer]);
    };
    window.townAudioNode = 'worklet';
    applyAudio();
  }
  function startScriptNode() {
    if (!audioContext.createScriptProcessor) return;
    audioNode = audioContext.createScriptProcessor(SCRIPT_CHUNK, 0, 1);
    audioNode.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      out.set(mix(out.length));
    };
    window.townAudioNode = 'script';
    applyAudio();
  }
  // The context, at the mixer's rate where the browser takes one, and its node.
  function openAudio() {
    if (audioContext || !audioAsked) return;
    const AC = window.AudioContext || window.webkitAudioContext;
    try {
      audioContext = new AC({ sampleRate: AUDIO_RATE });
    } catch (e) {
      try { audioContext = new AC(); } catch (x) { return; }
    }
    if (audioContext.sampleRate !== AUDIO_RATE) Module._town_audio_context_rate(audioContext.sampleRate);
    mixBuffer = Module._malloc(Math.max(AUDIO_CHUNK, SCRIPT_CHUNK) * 4);
    // An AudioWorklet where the browser has one (a test may ask for the script node with
    // ?audio=script), else the script node.
    if (audioContext.audioWorklet && window.AudioWorkletNode && params.get('audio') !== 'script') {
      const url = URL.createObjectURL(new Blob([WORKLET], { type: 'application/javascript' }));
      audioContext.audioWorklet.addModule(url).then(startWorklet, startScriptNode);
    } else {
      startScriptNode();
    }
  }
  function applyAudio() {
    if (!audioNode) return;
    if (audioWanted) {
      audioNode.connect(audioContext.destination);
      if (touched && audioContext.state !== 'running') audioContext.resume();
    } else {
      audioNode.disconnect();
      if (audioContext.state === 'running') audioContext.suspend();
    }
  }
  let storeNoteShown = false;
  // When the player's last real gesture ended (the events browsers count as one).
  let lastGesture = -Infinity;

  function showMessage(text) {
    const m = $('message');
    m.textContent = text;
    m.style.display = 'block';
    $('loading').style.display = 'none';
  }

  // --- the save-code overlay ---------------------------------------------------------------
  const overlay = $('exchange');
  const box = overlay.querySelector('textarea');
  const title = overlay.querySelector('.title');
  const error = overlay.querySelector('.error');
  const mainButton = overlay.querySelector('[data-act=main]');
  let overlayMode = null;
  function openOverlay(mode, text) {
    overlayMode = mode;
    error.textContent = '';
    box.value = text;
    box.readOnly = mode === 'export';
    title.textContent = mode === 'export'
      ? 'Your save code. Keep it somewhere safe to bring this town to another browser.'
      : 'Paste a save code. It replaces this town (the current one is kept aside).';
    mainButton.textContent = mode === 'export' ? 'Copy' : 'Import';
    overlay.style.display = 'flex';
    if (mode === 'export') box.select(); else box.focus();
  }
  function closeOverlay() {
    overlay.style.display = 'none';
    overlayMode = null;
  }
  overlay.addEventListener('click', (e) => {
    const act = e.target.dataset && e.target.dataset.act;
    if (act === 'close') closeOverlay();
    if (act !== 'main') return;
    if (overlayMode === 'export') {
      box.select();
      const copied = navigator.clipboard ? navigator.clipboard.writeText(box.value) : Promise.reject();
      copied.then(() => { error.textContent = 'Copied.'; }, () => {
        try { document.execCommand('copy'); error.textContent = 'Copied.'; } catch (x) { error.textContent = 'Select the code and copy it.'; }
      });
    } else if (overlayMode === 'import') {
      Module.ccall('town_import_code', null, ['string'], [box.value]);
    }
  });

  // --- the save's safety -------------------------------------------------------------------
  // Browsers may clear a site's storage (WebKit after a week of use without a visit, the others
  // under pressure) unless they promised to keep it. The promise is asked for once, inside a tap
  // of the player's: the game calls keepSave right after a purchase or the settings panel
  // opening, within the tap's activation (so Firefox asks then, never over the first frame), and
  // the answer is remembered here. WebKitGTK has no navigator.storage: its save stays at risk.
  const PERSIST_KEY = 'tiny-town-page/persist';
  const remembered = () => { try { return localStorage.getItem(PERSIST_KEY); } catch (e) { return null; } };
  const remember = (answer) => { try { localStorage.setItem(PERSIST_KEY, answer); } catch (e) { /* private mode */ } };
  const storage = navigator.storage && navigator.storage.persist ? navigator.storage : null;
  // true or false once known; null while the browser has not answered yet.
  let persisted = storage === null ? false : remembered() === 'granted' ? true : null;
  if (storage !== null && storage.persisted) {
    storage.persisted().then((p) => { persisted = p; }, () => { if (persisted === null) persisted = false; });
  } else if (persisted === null) {
    persisted = false;
  }
  // An iPhone or iPad (iPadOS says it is a Mac with a touch screen): installing is the Share
  // menu's Add to Home Screen, and a home-screen app's storage is not cleared.
  const ios = /iPhone|iPad|iPod/.test(navigator.userAgent) || (/Macintosh/.test(navigator.userAgent) && navigator.maxTouchPoints > 1);
  const installed = () => navigator.standalone === true ||
    ['standalone', 'fullscreen'].some((m) => window.matchMedia !== undefined && matchMedia(`(display-mode: ${m})`).matches);
  let installPrompt = null;
  window.addEventListener('beforeinstallprompt', (e) => { e.preventDefault(); installPrompt = e; });
  window.addEventListener('appinstalled', () => { installPrompt = null; });

  function keepSave() {
    if (storage === null || persisted === true || remembered() !== null) return;
    // Only right after a tap of the player's, inside its activation: a purchase no finger made
    // (a script's) waits for the next.
    if (performance.now() - lastGesture > 1000) return;
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    remember('asked');
    storage.persist().then((granted) => {
      persisted = granted;
      remember(granted ? 'granted' : 'denied');
    }, () => remember('denied'));
  }

  function saveFile(code) {
    const d = new Date();
    const day = [d.getFullYear(), d.getMonth() + 1, d.getDate()].map((n) => String(n).padStart(2, '0')).join('-');
    return new File([code + '\n'], `tiny-town-save-${day}.txt`, { type: 'text/plain' });
  }
  let shareFiles = null;
  function canShareFiles() {
    if (shareFiles === null) {
      try {
        shareFiles = Boolean(navigator.share && navigator.canShare && navigator.canShare({ files: [saveFile('')] }));
      } catch (e) {
        shareFiles = false;
      }
    }
    return shareFiles;
  }

  // One bit each, as platform/web's WebSaveExchange reads them.
  function saveSafety() {
    const standalone = installed();
    let bits = 32;  // files: a download and the file input, wherever the game runs
    if (persisted !== null || (ios && standalone)) bits |= 1;
    if (persisted === true || (ios && standalone)) bits |= 2;
    if (standalone) bits |= 4;
    if (installPrompt !== null && !standalone) bits |= 8;
    if (ios && !standalone) bits |= 16;
    if (canShareFiles()) bits |= 64;
    return bits;
  }

  function download(file) {
    const url = URL.createObjectURL(file);
    const a = document.createElement('a');
    a.href = url;
    a.download = file.name;
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  function exportFile(code, share) {
    const file = saveFile(code);
    if (!share || !canShareFiles()) return download(file);
    // The share sheet; where the browser refuses it (no activation left), a download instead.
    navigator.share({ files: [file], title: 'Tiny Town save' }).catch((e) => { if (!e || e.name !== 'AbortError') download(file); });
  }

  // A file's text goes to the game as a pasted code does; a refusal opens the code box.
  const fileInput = $('import-file');
  fileInput.addEventListener('change', () => {
    const file = fileInput.files && fileInput.files[0];
    if (!file) return;
    const refuse = (message) => { window.TownPage.refuseImport(message); };
    // The same file chosen again is a change again.
    const read = file.size > (64 << 20) ? Promise.reject(new Error('too large')) : file.text();
    fileInput.value = '';
    read.then((text) => Module.ccall('town_import_code', null, ['string'], [text.trim()]),
      (e) => refuse(file.size > (64 << 20) ? 'This file is far too large to be a save.' : 'This file could not be read.'));
  });

  // --- what the game calls ------------------------------------------------------------------
  // The page's geometry, kept in the game's memory so its frames read it without a call: seven
  // doubles at the address the game gives watchGeometry (platform/web/Page.h), the canvas's CSS
  // size, the safe area's insets in CSS pixels (top, right, bottom, left) and 1 while the phone
  // is held sideways. Measured once then, and again on whatever changes them: a resize of the
  // page, of the visual viewport or of the canvas, a turn, and #safe-area's box, which is
  // nothing but its padding, so a new inset changes it (a notch turning to the side, a browser
  // bar coming or going).
  let geometryAt = 0;
  function measure() {
    if (!geometryAt) return;
    const box = canvas.getBoundingClientRect();
    const style = getComputedStyle($('safe-area'));
    new Float64Array(Module.HEAPU8.buffer, geometryAt, 7).set([box.width, box.height,
      ...['paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft'].map((k) => parseFloat(style[k]) || 0), sidewaysQuery.matches ? 1 : 0]);
  }
  for (const type of ['resize', 'orientationchange']) window.addEventListener(type, measure);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', measure);
  if (window.ResizeObserver) {
    const observer = new ResizeObserver(measure);
    observer.observe(canvas);
    observer.observe($('safe-area'), { box: 'border-box' });
  }

  // A phone held sideways: a touch screen on its side too short for the upright town (a tablet
  // on its side plays in an upright column, as a desktop browser's wide window does). The game
  // pauses while it holds; the card says why.
  const sidewaysQuery = window.matchMedia('(orientation: landscape) and (pointer: coarse) and (max-height: 599px)');
  function showSideways() {
    if (sidewaysQuery.matches) document.documentElement.dataset.sideways = '1';
    else delete document.documentElement.dataset.sideways;
    measure();
  }
  showSideways();
  if (sidewaysQuery.addEventListener) sidewaysQuery.addEventListener('change', showSideways);
  else sidewaysQuery.addListener(showSideways);

  window.TownPage = {
    watchGeometry(at) {
      geometryAt = at;
      measure();
    },
    message(kind, text) { showMessage(text); },
    firstFrame(ms) {
      $('loading').style.display = 'none';
      // From the start of the page's load (fetch, compile, data, start-up, the frame itself).
      window.townFirstFrameMs = performance.now();
      window.townStartToFrameMs = ms;
      document.documentElement.dataset.firstFrame = String(window.townFirstFrameMs);
    },
    whenAtlases() {
      let started = false;
      const go = () => {
        if (started) return;
        started = true;
        clearTimeout(late);
        Module.FS.mkdirTree('/interface');
        for (const part of atlasParts) {
          if (atlasWorkers[part]) atlasWorkers[part].terminate();
          if (!atlasFiles[part]) bakeHere(part);
          if (atlasFiles[part]) Module.FS.writeFile('/interface/' + part + '.atlas', atlasFiles[part]);
          delete atlasFiles[part];
        }
        Module._town_atlases_ready();
      };
      const late = setTimeout(go, ATLAS_WAIT_MS);
      atlasArrived = () => { if (Object.keys(atlasWorkers).length === 0) go(); };
      atlasArrived();
    },
    stopped() { document.documentElement.dataset.stopped = '1'; },
    reload() { location.reload(); },
    reloadWhenStored() {
      showMessage('The imported save cannot be stored yet (the browser refuses); trying again…');
      setTimeout(() => Module._town_retry_reload(), 500);
    },
    storeFailed() {
      if (storeNoteShown) return;
      storeNoteShown = true;
      const n = $('store-note');
      n.textContent = 'Your progress cannot be saved right now (the browser refused: storage full or private mode). ' +
        'The game keeps it and tries again.';
      n.style.display = 'block';
    },
    storeRecovered() { $('store-note').style.display = 'none'; },
    // The save was damaged and the store went back to the copy before; said once, until a tap
    // or a while has passed.
    storeHealed(text) {
      const n = $('heal-note');
      n.textContent = text;
      n.style.display = 'block';
      const hide = () => { n.style.display = 'none'; };
      n.addEventListener('click', hide);
      setTimeout(hide, 15000);
    },
    offerExport(code) { openOverlay('export', code); },
    requestImport() { openOverlay('import', ''); },
    // A refused code: said in the code box (opened for a file's, so a code can be pasted instead).
    refuseImport(message) {
      if (overlayMode !== 'import') openOverlay('import', '');
      error.textContent = message;
    },
    saveSafety,
    keepSave,
    exportFile,
    requestImportFile() { fileInput.click(); },
    install() {
      if (installPrompt === null) return;
      const offer = installPrompt;
      installPrompt = null;  // an offer is good for one prompt
      Promise.resolve(offer.prompt()).catch(() => {});
    },
    // The rate to mix at; the context itself waits for the first touch (making one costs tens
    // of milliseconds of the start, and browsers keep it suspended until a touch anyway).
    audioRate() { return (window.AudioContext || window.webkitAudioContext) ? AUDIO_RATE : 0; },
    audioStart() {
      audioAsked = true;
      if (touched) openAudio();
    },
    audioStop() {
      audioWanted = false;
      if (audioNode) audioNode.disconnect();
    },
    // Whether the game wants sound now: not while the page is hidden or with effects and music
    // both off. Unwanted, the node is disconnected and the context suspended, so nothing is
    // pulled from the mixer.
    audioRunning(on) {
      audioWanted = on;
      applyAudio();
    },
  };

  // Phones may end a hidden page without these; the game also commits when the page is hidden.
  window.addEventListener('pagehide', () => { if (window.Module && Module._town_commit) Module._town_commit(); });

  // Browsers keep audio suspended until the player touches the page: the context is made then
  // (and resumed at a later touch if it was left suspended; a touch's end is the gesture some
  // browsers wait for).
  const resume = () => {
    touched = true;
    openAudio();
    if (audioContext && audioWanted && audioContext.state !== 'running') audioContext.resume();
  };
  for (const type of ['touchstart', 'touchend', 'pointerdown', 'pointerup', 'keydown']) window.addEventListener(type, resume, { capture: true, passive: true });
  // The game's haptics wait for the player's first real gesture: the events browsers count as
  // one (a touch's end, not its start), never one a script dispatched.
  const gesture = (e) => {
    if (!e.isTrusted) return;
    window.townTouched = true;
    lastGesture = performance.now();
  };
  for (const type of ['touchend', 'pointerup', 'mousedown', 'keydown']) window.addEventListener(type, gesture, { capture: true, passive: true });
  // No context menu, no double-tap zoom, no scrolling of the page.
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('dblclick', (e) => e.preventDefault());
  document.addEventListener('gesturestart', (e) => e.preventDefault());

  // Test hooks (harmless for players): the interface layout and the saved state.
  window.townTest = {
    layout: () => JSON.parse(Module.UTF8ToString(Module._town_layout())),
    state: () => JSON.parse(Module.UTF8ToString(Module._town_state())),
    time: () => Module._town_time(),
    frames: () => Module._town_frames(),
    paused: () => Module._town_paused() === 1,
    boosting: () => Module._town_boosting() === 1,
    exportSave: () => Module._town_export_save(),
    importSave: () => Module._town_import_save(),
    readFile: (path) => Array.from(Module.FS.readFile(path)),
    // Samples pulled from the mixer so far, the node that pulls them and the context's state.
    audio: () => ({ pulls: Module._town_audio_pulls(), node: window.townAudioNode || null, state: audioContext ? audioContext.state : null }),
  };

  // --- loading ------------------------------------------------------------------------------
  const fill = $('loading').querySelector('.fill');
  const args = params.has('args') ? params.get('args').split(' ').filter((a) => a !== '') : [];
  window.Module = {
    canvas,
    arguments: args,
    preRun: [],
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) fill.style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(1) + '%';
    },
    onAbort: (what) => showMessage('Tiny Town stopped: ' + what),
  };

  // The game's module is compiled once, here, for the game and for two workers that bake the
  // interface's atlases with it (the sprites, the font) while the page's thread loads and starts
  // the town. Once the town is ready the game waits for them; a part whose worker failed, or has
  // sent nothing within ATLAS_WAIT_MS of that, is baked on the page's thread by the game's module
  // itself. The files go into the game's file system under /interface before its first frame.
  const ATLAS_WAIT_MS = 2000;
  const atlasParts = ['sprites', 'font'];
  const atlasWorkers = {};
  const atlasFiles = {};
  let atlasArrived = () => {};
  function compileWasm() {
    const bytes = () => fetch('town.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    if (!WebAssembly.compileStreaming) return bytes();
    return WebAssembly.compileStreaming(fetch('town.wasm')).catch(bytes);
  }
  // The workers are made at once, while the module is still being fetched and compiled: a
  // worker's start needs the page's thread, which the game's start-up then holds for hundreds
  // of milliseconds, so a worker made after the compile began its bake only once the town was
  // ready. Each gets the module when it is compiled.
  function bakeAtlases(wasm) {
    for (const part of atlasParts) {
      try {
        const worker = new Worker('atlas-worker.js');
        const done = (bytes) => {
          if (atlasWorkers[part] !== worker) return;
          worker.terminate();
          delete atlasWorkers[part];
          if (bytes) atlasFiles[part] = bytes;
          atlasArrived();
        };
        worker.onmessage = (event) => done(event.data.bytes);
        worker.onerror = () => done(null);
        atlasWorkers[part] = worker;
        wasm.then((module) => worker.postMessage({ part, wasm: module }), () => done(null));
      } catch (e) {
        // No workers here: the page's thread bakes both.
      }
    }
  }
  function bakeHere(part) {
    const sizeAt = Module._malloc(4);
    const at = Module._town_bake_atlas(atlasParts.indexOf(part), sizeAt);
    if (at) {
      atlasFiles[part] = Module.HEAPU8.slice(at, at + Module.HEAP32[sizeAt >> 2]);
      Module._free(at);
    }
    Module._free(sizeAt);
  }

  // The WebGL context is made here, while the game's module is fetched and compiled, as the
  // game's Canvas::Create asks for it: the canvas first at its drawable size (its CSS size times
  // the device pixel ratio, capped at 2 or at --max-pixel-ratio), then the same attributes.
  // Making a context holds the page's thread for tens of milliseconds, idle now and the game's
  // from its start on; the game's own request gets this context back. Where this fails, the
  // game makes its own as before.
  function makeContext() {
    try {
      const at = args.indexOf('--max-pixel-ratio');
      const cap = at >= 0 && Number.isFinite(Number(args[at + 1])) ? Number(args[at + 1]) : 2;
      const ratio = Math.min(window.devicePixelRatio || 1, cap);
      const box = canvas.getBoundingClientRect();
      canvas.width = Math.max(1, Math.round(box.width * ratio));
      canvas.height = Math.max(1, Math.round(box.height * ratio));
      canvas.getContext('webgl2', {
        alpha: false, depth: true, stencil: false, antialias: !args.includes('--no-antialias'),
        premultipliedAlpha: true, preserveDrawingBuffer: false, powerPreference: 'low-power',
        failIfMajorPerformanceCaveat: false,
      });
    } catch (e) {
      // The game tries again, and says so if it cannot.
    }
  }

  function start(inputText) {
    makeContext();
    const wasm = compileWasm();
    bakeAtlases(wasm);
    Module.instantiateWasm = (imports, receive) => {
      wasm.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch((e) => showMessage('The game could not be loaded (' + e + '). Check the connection and reload.'));
      return {};
    };
    if (inputText !== null) Module.preRun.push(() => Module.FS.writeFile('/input.txt', inputText));
    const script = document.createElement('script');
    script.src = 'town.js';
    script.onerror = () => showMessage('The game could not be loaded. Check the connection and reload.');
    document.body.appendChild(script);
  }

  function startOwned() {
    const input = params.get('input');
    if (input === null) return start(null);
    fetch(input).then((r) => r.text()).then(start, () => showMessage('cannot read ' + input));
  }

  if ('serviceWorker' in navigator && !params.has('args') && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // One tab owns the save: a second one says so instead of overwriting it, and takes over
  // when the first closes.
  if (navigator.locks && navigator.locks.request) {
    navigator.locks.request('tiny-town-save', { ifAvailable: true }, (lock) => {
      if (lock === null) {
        showMessage('Tiny Town is already open in another tab or window. Close it to play here.');
        document.documentElement.dataset.elsewhere = '1';
        navigator.locks.request('tiny-town-save', () => { location.reload(); return new Promise(() => {}); });
        return undefined;
      }
      startOwned();
      return new Promise(() => {});  // held for the life of the page
    });
  } else {
    startOwned();
  }
})();
