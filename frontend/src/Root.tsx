import { StrictMode } from "react";
import { MotionConfig } from "motion/react";
import { App } from "./App";

// One tree for the page's script and for the build's first frame, so the markup the script takes
// over is always the one it would draw itself.
export function Root() {
  return (
    <StrictMode>
      {/* Script-driven animations follow the system's reduced-motion setting like the style sheet's do. */}
      <MotionConfig reducedMotion="user">
        <App />
      </MotionConfig>
    </StrictMode>
  );
}
