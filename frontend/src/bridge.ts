// The only module that knows a native side exists. Everything the pages ask of the program goes
// through `invoke`; everything the program tells them arrives through `listen`.
//
// The window shell injects a small script into every page of its own before the page runs; it
// exposes `window.__VASK__` (frozen), which carries the calls to `window.webkit`. Page tests can put
// a stand-in object there before the bundle loads.

export type UnlistenFn = () => void;

interface NativeBridge {
  readonly label: string;
  readonly system?: string;
  invoke(command: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): UnlistenFn;
}

declare global {
  interface Window {
    __VASK__?: NativeBridge;
  }
}

const NATIVE_MISSING = "The window shell is not available.";

function native(): NativeBridge | undefined {
  return window.__VASK__;
}

/** Sends a command with its named arguments; resolves to its JSON reply or rejects with its message text. */
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = native();
  if (!bridge) return Promise.reject(NATIVE_MISSING);
  return bridge.invoke(command, args) as Promise<T>;
}

/** Subscribes to an event of the native side; the returned function ends the subscription. */
export function listen<T>(event: string, handler: (payload: T) => void): UnlistenFn {
  const bridge = native();
  if (!bridge) return () => {};
  return bridge.listen(event, handler as (payload: unknown) => void);
}

/** The window this page runs in: "main", "crosshair" or "panel". */
export function windowLabel(): string {
  return native()?.label ?? "main";
}

/** The system the program runs on, as its window shell reports it; "windows" when it says nothing. */
export function hostSystem(): "windows" | "linux" {
  return native()?.system === "linux" ? "linux" : "windows";
}

/** The view the page address asks for (the "view" query parameter), empty for the main view. */
export function requestedView(): string {
  return new URLSearchParams(window.location.search).get("view") ?? "";
}

// Shell commands of the window shell's own plug-ins (checked against the capability set).
export const windowControl = {
  minimize: () => invoke<null>("plugin:window|minimize", { label: windowLabel() }),
  toggleMaximize: () => invoke<null>("plugin:window|toggle_maximize", { label: windowLabel() }),
  close: () => invoke<null>("plugin:window|close", { label: windowLabel() }),
};

export function openUrl(url: string): Promise<null> {
  return invoke<null>("plugin:opener|open_url", { url });
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
  directory?: boolean;
  multiple?: boolean;
}

/** Resolves to the chosen path, or null when the user cancels. */
export function openFileDialog(options: DialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|open", { options });
}

/** Resolves to the chosen path, or null when the user cancels. */
export function saveFileDialog(options: DialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}
