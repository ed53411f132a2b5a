import { useCallback, useEffect, useState } from "react";
import { commandApi, failureText } from "../../shared/commands";
import type { ApplyReport, ModsOverview, Preset } from "../../shared/types";
import { useShown } from "../../shared/useShown";
import type { ToastFn } from "../pageProps";

export type ModRunner = (key: string, label: string, action: () => Promise<ApplyReport>) => Promise<boolean>;

export interface ModsState {
  overview: ModsOverview | null;
  skyPresets: Preset[] | null;
  cursorPresets: Preset[];
  /** Whether `mods_overview` and `skybox_presets` are still on their way; false once answered, also with a failure. */
  waiting: { overview: boolean; skyPresets: boolean };
  busy: string;
  setBusy: (key: string) => void;
  reload: () => void;
  /** Runs one action that changes which mods are in force; true when it went through without file errors. */
  run: ModRunner;
  alive: () => boolean;
}

export function useModActions(running: boolean, onToast: ToastFn): ModsState {
  const [overview, setOverview] = useState<ModsOverview | null>(null);
  const [skyPresets, setSkyPresets] = useState<Preset[] | null>(null);
  const [cursorPresets, setCursorPresets] = useState<Preset[]>([]);
  const [waiting, setWaiting] = useState({ overview: true, skyPresets: true });
  const [busy, setBusy] = useState("");
  const shown = useShown();

  const answered = useCallback(
    (part: keyof ModsState["waiting"]) => {
      if (shown.current) setWaiting((current) => (current[part] ? { ...current, [part]: false } : current));
    },
    [shown],
  );

  // A failed overview leaves the one shown.
  const reload = useCallback(() => {
    commandApi
      .mods()
      .then(
        (reply) => {
          if (shown.current) setOverview(reply);
        },
        () => {},
      )
      .finally(() => answered("overview"));
  }, [shown, answered]);

  useEffect(() => {
    reload();
    commandApi
      .skyboxPresets()
      .then(
        (reply) => {
          if (shown.current) setSkyPresets(reply);
        },
        () => {},
      )
      .finally(() => answered("skyPresets"));
    commandApi.cursorPresets().then(
      (reply) => {
        if (shown.current) setCursorPresets(reply);
      },
      () => {},
    );
  }, [reload, shown, answered]);

  const run = useCallback<ModRunner>(
    async (key, label, action) => {
      setBusy(key);
      let ok = false;
      try {
        const report = await action();
        const errors = report?.errors ?? [];
        if (errors.length > 0) {
          onToast(`${label}, but ${errors.length} file(s) failed: ${errors[0]}`, true);
        } else {
          onToast(running ? `${label}. Restart Roblox to see it.` : `${label}.`);
          ok = true;
        }
      } catch (reason) {
        onToast(failureText(reason), true);
      }
      if (shown.current) setBusy("");
      reload();
      return ok;
    },
    [running, onToast, reload, shown],
  );

  const alive = useCallback(() => shown.current, [shown]);

  return { overview, skyPresets, cursorPresets, waiting, busy, setBusy, reload, run, alive };
}
