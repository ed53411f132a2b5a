import { renderToString } from "react-dom/server";
import { Root } from "./Root";

/** The main view as it stands before any reply has come: what the window's first frame shows. */
export function firstFrameMarkup(): string {
  return renderToString(<Root />);
}
