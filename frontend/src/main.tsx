import { createRoot, hydrateRoot } from "react-dom/client";
import { requestedView } from "./bridge";
import { Root } from "./Root";

const view = requestedView();
const container = document.getElementById("root")!;
const tree = <Root view={view} />;
// The main view takes over the markup of its first frame in place: the same elements, no redraw.
// The development server's page has none to take over.
if (view === "" && container.firstElementChild) hydrateRoot(container, tree);
else createRoot(container).render(tree);
