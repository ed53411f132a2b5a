import { MainView } from "./frame/MainView";
import type { PageId } from "./pages/pageIds";

// Every view but the crosshair's and the panel's (which have a script of their own) is the main
// view; an unknown one shows it on the transparent background the page gave it.
export function App({ initialPage }: { initialPage: PageId }) {
  return <MainView initialPage={initialPage} />;
}
