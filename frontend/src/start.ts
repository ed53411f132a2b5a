import "./index.css";
import { requestedView } from "./bridge";

// The page arrives holding the main view's first frame, drawn by the build, and the window paints
// it as soon as the page and the style sheet are in. The script that takes it over comes once the
// page has loaded, so its parse does not hold up that paint. The overlay windows' views share the
// page but not that frame: they drop it at once, and load a script of their own in place of the
// main view's.
const view = requestedView();
if (view !== "") {
  document.documentElement.classList.add("overlay-view");
  document.getElementById("root")!.replaceChildren();
}
const overlayWindow = view === "crosshair" || view === "panel";
addEventListener("load", () => void (overlayWindow ? import("./overlay/overlayMain") : import("./main")), { once: true });
