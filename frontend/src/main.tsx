import { createRoot, hydrateRoot } from "react-dom/client";
import { Root } from "./Root";
import { firstFramePage, stopKeepingEarlyInput } from "./earlyInput";
import { pageFromValue } from "./pages/pageIds";

const container = document.getElementById("root")!;
// The page the frame shows now: Home, or the one a press on its sidebar showed.
const tree = <Root initialPage={pageFromValue(firstFramePage()) ?? "home"} />;
// The main view takes over the markup of its first frame in place: the same elements, no redraw.
// The development server's page has none to take over, nor has a page whose view dropped it.
// From here React's own handlers take what the player does on the frame (finishing the take-over
// of what is pressed at once); what came before is done again once the frame is taken over.
stopKeepingEarlyInput();
if (container.firstElementChild) hydrateRoot(container, tree);
else createRoot(container).render(tree);
