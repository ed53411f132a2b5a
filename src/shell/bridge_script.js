// The page-side end of the window shell's bridge, injected by the shell into the top frame of its
// own pages before any page script runs. It exposes `window.__VASK__` (frozen), the only way the
// front end reaches the native side, and handles the drag regions. The window label it reports is
// for the page's own use; the shell never trusts it and takes the label from the calling web view.
(() => {
  "use strict";
  if (window !== window.top || Object.prototype.hasOwnProperty.call(window, "__VASK__")) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vask;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const listeners = new Map();
  let nextListener = 1;

  const view = new URLSearchParams(window.location.search).get("view");
  const label = view === "crosshair" || view === "panel" ? view : "main";
  // An overlay view is see-through from its first paint: a window shown over the game while its
  // page still loads never flashes the opaque page background before the page's script runs.
  if (view) document.documentElement?.classList.add("overlay-view");

  function invoke(command, args) {
    return post({ cmd: String(command), payload: args === undefined ? {} : args }).then((text) => {
      const answer = parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  function listen(event, handler) {
    const name = String(event);
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    invoke("plugin:event|listen", { event: name, handler: id }).catch(() => {});
    return () => {
      const forEvent = listeners.get(name);
      if (!forEvent || !forEvent.delete(id)) return;
      invoke("plugin:event|unlisten", { event: name, eventId: id }).catch(() => {});
    };
  }

  // Called by the shell with the event name and the payload as JSON text (function arguments,
  // never pasted into script text).
  function dispatch(event, payloadText) {
    const forEvent = listeners.get(event);
    if (!forEvent) return false;
    let payload;
    try {
      payload = parse(payloadText);
    } catch (_) {
      return false;
    }
    for (const handler of Array.from(forEvent.values())) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
    return true;
  }

  // A press of the left button on the bare area of an element marked `data-drag-region` moves the
  // window; a double press toggles maximise. Presses on elements inside it do nothing here.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute("data-drag-region")) return;
    if (target.getAttribute("data-drag-region") === "false") return;
    event.preventDefault();
    const command = event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    invoke(command, {}).catch(() => {});
  });

  // The system this shell runs on, for the pages' words about it.
  Object.defineProperty(window, "__VASK__", { value: Object.freeze({ label, system: "linux", invoke, listen }) });
  Object.defineProperty(window, "__VASK_DISPATCH__", { value: dispatch });
})();
