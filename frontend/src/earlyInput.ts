// The window paints the main view's first frame from the page's own markup, before the script that
// answers it has come. What the player does on that frame in the meantime is kept here and done
// again, in order, once the script has taken the frame over: a press or a key is never lost, only
// answered a moment later.

type Kept = { target: EventTarget; event: Event };

const kept: Kept[] = [];
let keeping = false;

function keep(event: Event) {
  if (!event.isTrusted || !event.target) return;
  if (event instanceof MouseEvent && event.button !== 0) return;
  kept.push({ target: event.target, event });
}

// Presses and keys; what a key types into a field the field keeps by itself.
const KEPT_EVENTS = ["click", "keydown"] as const;

/** Starts keeping the player's presses and keys; called as soon as the page's first script runs. */
export function keepEarlyInput(): void {
  if (keeping) return;
  keeping = true;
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
