import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { requestedView } from "../bridge";
import { CrosshairWindow } from "./CrosshairWindow";
import { PanelWindow } from "./PanelWindow";

// The crosshair and panel windows' own script: React and their view alone. All three windows share
// one web process, where every script a page runs stays parsed and its module state held for the
// life of the window; these two windows never draw the main view, its pages or its animations.
createRoot(document.getElementById("root")!).render(
  <StrictMode>{requestedView() === "crosshair" ? <CrosshairWindow /> : <PanelWindow />}</StrictMode>,
);
