import { MainView } from "./frame/MainView";

// Every view but the crosshair's and the panel's (which have a script of their own) is the main
// view; an unknown one shows it on the transparent background the page gave it.
export function App() {
  return <MainView />;
}
