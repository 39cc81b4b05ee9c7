// The page around the game: loading bar, messages, the save's lock, the save-code overlay,
// Web Audio, and the arguments tests pass in the address (?args=...&input=URL).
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

  // --- sound --------------------------------------------------------------------------------
  // The worklet plays chunks of samples the page mixes on its own thread (the game's memory is
  // not shared with the audio thread): it keeps about 64 ms asked for or queued ahead, and plays
  // silence if the page falls behind.
  const AUDIO_CHUNK = 1024;
  const WORKLET = `
    const CHUNK = ${AUDIO_CHUNK}, AHEAD = 3 * CHUNK;
    class TownFeed extends AudioWorkletProcessor {
      constructor() {
        super();
        this.chunks = []; this.at = 0; this.queued = 0; this.asked = 0;
        this.port.onmessage = (e) => { this.chunks.push(e.data); this.queued += e.data.length; this.asked -= e.data.length; };
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        let i = 0;
        while (i < out.length && this.chunks.length > 0) {
          const c = this.chunks[0];
          const n = Math.min(out.length - i, c.length - this.at);
          out.set(c.subarray(this.at, this.at + n), i);
          i += n; this.at += n; this.queued -= n;
          if (this.at === c.length) { this.chunks.shift(); this.at = 0; }
        }
        if (i < out.length) out.fill(0, i);
        while (this.queued + this.asked < AHEAD) { this.port.postMessage(CHUNK); this.asked += CHUNK; }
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
      const samples = mix(e.data).slice();
      audioNode.port.postMessage(samples, [samples.buffer]);
    };
    window.townAudioNode = 'worklet';
    applyAudio();
  }
  function startScriptNode() {
    if (!audioContext.createScriptProcessor) return;
    audioNode = audioContext.createScriptProcessor(AUDIO_CHUNK, 0, 1);
    audioNode.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      out.set(mix(out.length));
    };
    window.townAudioNode = 'script';
    applyAudio();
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

  // --- what the game calls ------------------------------------------------------------------
  // The safe area's insets in CSS pixels (top, right, bottom, left), measured again whenever they
  // change: #safe-area is nothing but its padding, so a new inset changes its box (a notch
  // turning to the side, a browser bar coming or going), and a turn or a resize of the page or of
  // the visual viewport measures again too. The game reads them every frame.
  const safeArea = [0, 0, 0, 0];
  function measureSafeArea() {
    const style = getComputedStyle($('safe-area'));
    ['paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft'].forEach((k, i) => { safeArea[i] = parseFloat(style[k]) || 0; });
  }
  measureSafeArea();
  window.addEventListener('resize', measureSafeArea);
  window.addEventListener('orientationchange', measureSafeArea);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', measureSafeArea);
  if (window.ResizeObserver) new ResizeObserver(measureSafeArea).observe($('safe-area'), { box: 'border-box' });

  window.TownPage = {
    safeInset(side) { return safeArea[side]; },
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
    refuseImport(message) { error.textContent = message; },
    audioRate() {
      const AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return 0;
      try { audioContext = new AC(); } catch (e) { return 0; }
      return audioContext.sampleRate;
    },
    audioStart() {
      if (!audioContext) return;
      mixBuffer = Module._malloc(AUDIO_CHUNK * 4);
      // An AudioWorklet where the browser has one (a test may ask for the script node with
      // ?audio=script), else the script node.
      if (audioContext.audioWorklet && window.AudioWorkletNode && params.get('audio') !== 'script') {
        const url = URL.createObjectURL(new Blob([WORKLET], { type: 'application/javascript' }));
        audioContext.audioWorklet.addModule(url).then(startWorklet, startScriptNode);
      } else {
        startScriptNode();
      }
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

  // Browsers keep audio suspended until the player touches the page.
  const resume = () => {
    touched = true;
    if (audioContext && audioWanted && audioContext.state !== 'running') audioContext.resume();
  };
  for (const type of ['touchstart', 'pointerdown', 'keydown']) window.addEventListener(type, resume, { capture: true, passive: true });
  // The game's haptics wait for the player's first real gesture: the events browsers count as
  // one (a touch's end, not its start), never one a script dispatched.
  const gesture = (e) => { if (e.isTrusted) window.townTouched = true; };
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
  function bakeAtlases(wasm) {
    wasm.then((module) => {
      for (const part of atlasParts) {
        try {
          const worker = new Worker('atlas-worker.js');
          const done = (bytes) => {
            worker.terminate();
            delete atlasWorkers[part];
            if (bytes) atlasFiles[part] = bytes;
            atlasArrived();
          };
          worker.onmessage = (event) => done(event.data.bytes);
          worker.onerror = () => done(null);
          worker.postMessage({ part, wasm: module });
          atlasWorkers[part] = worker;
        } catch (e) {
          // No workers here: the page's thread bakes both.
        }
      }
    }, () => {});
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

  function start(inputText) {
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

  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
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
