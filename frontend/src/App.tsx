import { MainView } from "./frame/MainView";
import { CrosshairWindow } from "./overlay/CrosshairWindow";
import { PanelWindow } from "./overlay/PanelWindow";

export function App({ view }: { view: string }) {
  if (view === "crosshair") return <CrosshairWindow />;
  if (view === "panel") return <PanelWindow />;
  return <MainView />;
}
