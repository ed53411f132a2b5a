// The window paints the main view's first frame from the page's own markup, before the script that
// answers it has come. A press on the frame's sidebar is answered at once: the page holds every
// page's first frame, and the one pressed is shown in place of the one showing. Whatever else the
// player does on the frame meanwhile is kept here and done again, in order, once the script has
// taken the frame over: a press or a key is never lost, only answered a moment later.

type Kept = { target: EventTarget; event: Event };

const kept: Kept[] = [];
let keeping = false;
// Each page's first frame, while the frame is the page's own markup: the page's elements once it
// has been shown, its markup before.
const frames = new Map<string, Node[] | string>();
let shownPage: string | null = null;

// Shows the page whose sidebar entry was pressed, unless something pressed on the frame before
// waits to be done: that is done first, on the page it was pressed on. (A press on the window
// before anything was drawn in it reached no part of the frame, and holds nothing up.)
function showPageOf(event: Event): boolean {
  if (event.type !== "click" || !(event.target instanceof Element)) return false;
  const root = document.getElementById("root")!;
  if (kept.some(({ target }) => target instanceof Node && root.contains(target))) return false;
  const page = event.target.closest("aside button[data-page]")?.getAttribute("data-page");
  const frame = page ? frames.get(page) : undefined;
  if (!page || !frame) return false;
  frames.set(shownPage ?? "home", [...root.childNodes]);
  if (typeof frame === "string") root.innerHTML = frame;
  else root.replaceChildren(...frame);
  frames.delete(page);
  shownPage = page;
  return true;
}

function keep(event: Event) {
  if (!event.isTrusted || !event.target) return;
  if (event instanceof MouseEvent && event.button !== 0) return;
  if (showPageOf(event)) {
    event.stopPropagation();
    event.preventDefault();
    return;
  }
  kept.push({ target: event.target, event });
}

/** The page a press on the first frame's sidebar showed, if any: the script starts on it. */
export function firstFramePage(): string | null {
  return shownPage;
}

// Presses and keys; what a key types into a field the field keeps by itself.
const KEPT_EVENTS = ["click", "keydown"] as const;

/** Starts keeping the player's presses and keys; called as soon as the page's first script runs. */
export function keepEarlyInput(): void {
  if (keeping) return;
  keeping = true;
  const pages = document.querySelector("script[data-first-frames]");
  if (pages) {
    for (const [page, markup] of Object.entries(JSON.parse(pages.textContent!) as Record<string, string>)) frames.set(page, markup);
    pages.remove();
  }
  for (const name of KEPT_EVENTS) document.addEventListener(name, keep, true);
}

function copy(event: Event): Event {
  if (event instanceof KeyboardEvent) {
    return new KeyboardEvent(event.type, {
      key: event.key,
      code: event.code,
      location: event.location,
      repeat: event.repeat,
      ctrlKey: event.ctrlKey,
      shiftKey: event.shiftKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
      bubbles: true,
      cancelable: true,
      composed: true,
    });
  }
  const mouse = event as MouseEvent;
  return new MouseEvent(event.type, {
    clientX: mouse.clientX,
    clientY: mouse.clientY,
    screenX: mouse.screenX,
    screenY: mouse.screenY,
    button: mouse.button,
    buttons: mouse.buttons,
    detail: mouse.detail,
    ctrlKey: mouse.ctrlKey,
    shiftKey: mouse.shiftKey,
    altKey: mouse.altKey,
    metaKey: mouse.metaKey,
    view: window,
    bubbles: true,
    cancelable: true,
    composed: true,
  });
}

/**
 * Stops keeping: called as the script starts to take the frame over, from when its own handlers
 * receive what the player does (and finish taking over the part pressed at once).
 */
export function stopKeepingEarlyInput(): void {
  if (!keeping) return;
  keeping = false;
  for (const name of KEPT_EVENTS) document.removeEventListener(name, keep, true);
  frames.clear();
}

// One kept event at a time, each in a task of its own: what the page does on one (a state change
// drawn anew) is done before the next comes, as between a player's presses.
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// The field holds what was typed, but its handler saw none of it. The handler tells a change by
// comparing with the value it last saw, which the field's own setter records: emptied through that
// setter and given the text back past it, the field reports all that was typed as one change.
function announceTyped(field: HTMLInputElement | HTMLTextAreaElement) {
  const typed = field.value;
  field.value = "";
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")?.set?.call(field, typed);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/**
 * Does again what was kept, on the elements it happened to (the script took them over in place).
 * Called once the main view has committed its first frame and all its handlers listen. A text
 * typed into a field meanwhile is handed to the field's handler as one change first.
 */
export async function replayEarlyInput(): Promise<void> {
  stopKeepingEarlyInput();
  const due = kept.splice(0);
  const typedInto = new Set<HTMLInputElement | HTMLTextAreaElement>();
  for (const { target } of due) {
    if ((target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) && target.value !== "") typedInto.add(target);
  }
  for (const field of typedInto) {
    await nextTask();
    announceTyped(field);
  }
  for (const { target, event } of due) {
    await nextTask();
    if (target instanceof Node && !target.isConnected) continue;
    target.dispatchEvent(copy(event));
  }
}
