// Bakes half of the interface's atlases off the page's thread while the game loads: the page
// asks one worker for the sprites and another for the font, handing each the game's module it
// compiled. Each instantiates that module (with town.js, town.data) without starting the game,
// calls its baker and sends back the file the game reads: { part, bytes } or { part, error }.
const PARTS = { sprites: 0, font: 1 };
var Module = { noInitialRun: true };

self.onmessage = (event) => {
  const { part, wasm } = event.data;
  const fail = (e) => self.postMessage({ part, error: String((e && e.message) || e) });
  Module.instantiateWasm = (imports, receive) => {
    WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm), fail);
    return {};
  };
  Module.onRuntimeInitialized = () => {
    try {
      const sizeAt = Module._malloc(4);
      const at = Module._town_bake_atlas(PARTS[part], sizeAt);
      if (!at) throw new Error('out of memory');
      const bytes = Module.HEAPU8.slice(at, at + Module.HEAP32[sizeAt >> 2]);
      Module._free(at);
      Module._free(sizeAt);
      self.postMessage({ part, bytes }, [bytes.buffer]);
    } catch (e) {
      fail(e);
    }
  };
  try { importScripts('town.js'); } catch (e) { fail(e); }
};
