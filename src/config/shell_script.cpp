#include "config/shell_script.h"

namespace tulvo::config {

namespace {

// The script interface: one frozen global object, `tirnelTulvo`, defined at document start in
// every frame before the page's own scripts run.
//
//   tirnelTulvo.invoke(command, args)   a Promise of the answer's JSON value, or rejected with
//                                       the rejection's JSON value (a text for every command)
//   tirnelTulvo.app.getName() / getVersion() / getIdentifier()
//   tirnelTulvo.window.close()
//
// `args` is a JSON-able value (an object of named arguments; {} when left out), or an
// ArrayBuffer, typed array or DataView, whose bytes are sent as they are. Each call is a POST
// to the shell's call scheme, the command name percent-encoded in the Tulvo-Command header
// and the payload's kind in Content-Type. The shell answers 200 with the resolved JSON text,
// or another status with the rejection's JSON value.
//
// The script keeps its own references to what it uses, so that a page that later replaces
// fetch, JSON or Promise does not change how calls are made.
constexpr char kText[] = R"js((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "tirnelTulvo")) return;
  var callAddress = "tulvo-ipc://localhost/call";
  var fetchCall = window.fetch.bind(window);
  var PromiseType = Promise;
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var encode = encodeURIComponent;
  var isView = ArrayBuffer.isView;
  var freeze = Object.freeze;

  function payloadOf(args) {
    if (args instanceof ArrayBuffer)
      return { body: args.slice(0), type: "application/octet-stream" };
    if (isView(args)) {
      var bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return { body: bytes.slice(), type: "application/octet-stream" };
    }
    var text = stringify(args === undefined ? {} : args);
    if (text === undefined)
      throw new TypeError("the arguments of a command must be a JSON value or bytes");
    return { body: text, type: "application/json" };
  }

  function invoke(command, args) {
    return new PromiseType(function (resolve, reject) {
      var payload = payloadOf(args);
      var headers = { "Content-Type": payload.type, "Tulvo-Command": encode(String(command)) };
      fetchCall(callAddress, {
        method: "POST",
        body: payload.body,
        headers: headers,
        mode: "cors",
        credentials: "omit",
        cache: "no-store"
      }).then(function (response) {
        return response.text().then(function (text) {
          var value;
          try {
            value = parse(text);
          } catch (error) {
            reject(new TypeError("malformed answer to command " + String(command)));
            return;
          }
          if (response.status === 200) resolve(value);
          else reject(value);
        });
      }).then(undefined, reject);
    });
  }

  var api = freeze({
    invoke: invoke,
    app: freeze({
      getName: function () { return invoke("shell:app|name"); },
      getVersion: function () { return invoke("shell:app|version"); },
      getIdentifier: function () { return invoke("shell:app|identifier"); }
    }),
    window: freeze({
      close: function () { return invoke("shell:window|close"); }
    })
  });
  Object.defineProperty(window, "tirnelTulvo", {
    value: api, writable: false, enumerable: false, configurable: false
  });
})();
)js";

}  // namespace

const std::string_view kShellScript{kText, sizeof(kText) - 1};

}  // namespace tulvo::config
