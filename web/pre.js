// The wasm is inside the page, as a data: URI. The runtime would fetch()
// that URI first, which the page's security policy refuses (it allows no
// request at all) and reports as a violation; so it is decoded and compiled
// here instead. This runs inside the module, where the runtime's names are
// in scope. A failure goes to the page, which says why it cannot start:
// the runtime itself would only log it and never settle its promise.
/* global Module, tryParseAsDataURI, wasmBinaryFile */
Module["instantiateWasm"] = function (imports, receive) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(
    function (output) {
      receive(output["instance"], output["module"]);
    },
    function (reason) {
      Module["trenvikPage"]["failed"](reason);
    });
  return {};
};
