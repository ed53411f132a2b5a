import "./index.css";
import { requestedView } from "./bridge";
import { keepEarlyInput } from "./earlyInput";
import { afterFirstFrame } from "./shared/afterFirstFrame";

// WebKit keeps every Web Animation it has run, with the element it ran on and everything below that
// element, for as long as the page lives: the exit fade of a page held the whole page it had left,
// one to two megabytes for Home at every visit. Without `Element.animate`, the animation library
// drives the same fades and slides from its own frames through inline styles, which let go of an
// element once it is gone. CSS transitions and keyframes are not affected.
delete (Element.prototype as Partial<Element>).animate;

// The page arrives holding the main view's first frame, drawn by the build, and the window paints
// it as soon as the page and the style sheet are in. A press on its sidebar shows that page's frame
// at once; anything else the player presses or types on the frame until the script that takes it
// over has come is kept and done again then (earlyInput.ts). The overlay windows' views share the
// page but not that frame: they drop it at once, and load a script of their own in place of the
// main view's.
const view = requestedView();
if (view !== "") {
  document.documentElement.classList.add("overlay-view");
  document.getElementById("root")!.replaceChildren();
  document.querySelector("script[data-first-frames]")?.remove();
}
const overlayWindow = view === "crosshair" || view === "panel";
if (!overlayWindow && document.getElementById("root")!.firstElementChild) keepEarlyInput();
// The main view's script is asked for once the frame has been painted: compiling it holds the
// page for a while, and a press the player makes as the frame appears is answered first, not
// after it (the take-over comes no later for it, measured).
const loadMain = () => void import("./main");
if (overlayWindow) void import("./overlay/overlayMain");
else if (document.hidden) loadMain();
else afterFirstFrame(loadMain);
