import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./App";
import { requestedView } from "./bridge";

const view = requestedView();
if (view !== "") document.documentElement.classList.add("overlay-view");

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App view={view} />
  </StrictMode>,
);
