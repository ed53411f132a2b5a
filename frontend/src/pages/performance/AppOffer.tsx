import { useEffect } from "react";
import { useVisibleInterval } from "../../shared/usePageVisible";
import { APPS_REFRESH_MS } from "./constants";

/**
 * The running programs offered to close, shown while the "Choose" list is open. The offer is asked
 * for when the list opens and every few seconds while it stays open and the window shows, so a
 * program started meanwhile appears; a closed list asks nothing.
 */
export function AppOffer({
  apps,
  chosen,
  reload,
  onChoose,
}: {
  apps: string[];
  chosen: string[];
  reload: () => void;
  onChoose: (app: string) => void;
}) {
  useEffect(reload, [reload]);
  useVisibleInterval(reload, APPS_REFRESH_MS);

  const choosable = apps.filter((app) => !chosen.includes(app));
  if (choosable.length === 0) {
    return (
      <p data-no-apps="" className="py-1 text-xs text-zinc-400">
        {apps.length === 0
          ? "Nothing to choose: no app with a window is running. Start the one you want closed and it shows up here."
          : "Every running app is chosen. Start another one and it shows up here."}
      </p>
    );
  }
  return (
    <>
      {choosable.map((app) => (
        <button
          key={`offered-${app}`}
          type="button"
          data-offered-app={app}
          onClick={() => onChoose(app)}
          className="rounded-full border border-white/15 px-2.5 py-1 text-xs text-zinc-300 hover:border-white/30"
        >
          {app}
        </button>
      ))}
    </>
  );
}
