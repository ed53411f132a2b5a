import { createRoot, hydrateRoot } from "react-dom/client";
import { Root } from "./Root";

const container = document.getElementById("root")!;
const tree = <Root />;
// The main view takes over the markup of its first frame in place: the same elements, no redraw.
// The development server's page has none to take over, nor has a page whose view dropped it.
if (container.firstElementChild) hydrateRoot(container, tree);
else createRoot(container).render(tree);
