import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { MotionConfig } from "motion/react";
import "./index.css";
import { App } from "./App";
import { requestedView } from "./bridge";

const view = requestedView();
if (view !== "") document.documentElement.classList.add("overlay-view");

// Script-driven animations follow the system's reduced-motion setting like the style sheet's do.
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MotionConfig reducedMotion="user">
      <App view={view} />
    </MotionConfig>
  </StrictMode>,
);
