import { StrictMode } from "react";
import { MotionConfig } from "motion/react";
import { App } from "./App";
import type { PageId } from "./pages/pageIds";

// One tree for the page's script and for the build's first frame, so the markup the script takes
// over is always the one it would draw itself.
export function Root({ initialPage = "home" }: { initialPage?: PageId }) {
  return (
    <StrictMode>
      {/* Script-driven animations follow the system's reduced-motion setting like the style sheet's do. */}
      <MotionConfig reducedMotion="user">
        <App initialPage={initialPage} />
      </MotionConfig>
    </StrictMode>
  );
}
