import { CrosshairView } from "../crosshair/CrosshairView";
import { normaliseCrosshair } from "../crosshair/model";
import { useOverlayRecord } from "./useOverlayRecord";

// Draws whether or not the overlay is enabled: showing and hiding the window is the native side's.
export function CrosshairWindow() {
  const record = useOverlayRecord();
  if (!record) return null;
  return (
    <div id="crosshair-view" className="absolute top-0 left-0">
      <CrosshairView crosshair={normaliseCrosshair(record.crosshair)} box={200} />
    </div>
  );
}
