// The page's program from its data block (program_block.js: the wasm,
// gzipped, in base64), unpacked by the browser's own DecompressionStream
// and instantiated with the imports emscripten hands over. Emscripten's
// own loader is not used: the page holds no copy of the module as a data URL.
Module.instantiateWasm = function (imports, receiveInstance) {
  if (typeof DecompressionStream === 'undefined') {
    abort('this browser cannot unpack its program (it has no DecompressionStream, which Chromium 80, ' +
          'Firefox 113 and Safari 16.4 brought)');
  }
  const text = document.getElementById('zuv-program').textContent;
  const packed = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const module = new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip')));
  module.arrayBuffer()
    .then((bytes) => WebAssembly.instantiate(bytes, imports))
    .then((result) => receiveInstance(result.instance, result.module))
    .catch((reason) => abort('the page could not start its program: ' + reason));
  return {};  // the exports come later, through receiveInstance
};
