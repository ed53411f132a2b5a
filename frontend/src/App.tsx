import { Suspense } from "react";
import { MainView } from "./frame/MainView";
import { deferred } from "./shared/deferred";

// The overlay windows' views are chunks of their own: the main window never draws them.
const Crosshair = deferred(() => import("./overlay/CrosshairWindow").then((module) => module.CrosshairWindow));
const Panel = deferred(() => import("./overlay/PanelWindow").then((module) => module.PanelWindow));

export function App({ view }: { view: string }) {
  if (view === "crosshair") return <Suspense fallback={null}><Crosshair.Component /></Suspense>;
  if (view === "panel") return <Suspense fallback={null}><Panel.Component /></Suspense>;
  return <MainView />;
}
