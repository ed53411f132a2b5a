import { useCallback, useEffect, useRef, useState } from "react";
import { commandApi, failureText } from "../../shared/commands";
import type { ApplyReport, ModsOverview, Preset } from "../../shared/types";
import type { ToastFn } from "../pageProps";

export type ModRunner = (key: string, label: string, action: () => Promise<ApplyReport>) => Promise<boolean>;

export interface ModsState {
  overview: ModsOverview | null;
  skyPresets: Preset[] | null;
  cursorPresets: Preset[];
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
  const [busy, setBusy] = useState("");
  const aliveRef = useRef(true);

  // A failed overview leaves the one shown.
  const reload = useCallback(() => {
    commandApi.mods().then(
      (reply) => {
        if (aliveRef.current) setOverview(reply);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    aliveRef.current = true;
    reload();
    commandApi.skyboxPresets().then(
      (reply) => {
        if (aliveRef.current) setSkyPresets(reply);
      },
      () => {},
    );
    commandApi.cursorPresets().then(
      (reply) => {
        if (aliveRef.current) setCursorPresets(reply);
      },
      () => {},
    );
    return () => {
      aliveRef.current = false;
    };
  }, [reload]);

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
      if (aliveRef.current) setBusy("");
      reload();
      return ok;
    },
    [running, onToast, reload],
  );

  const alive = useCallback(() => aliveRef.current, []);

  return { overview, skyPresets, cursorPresets, busy, setBusy, reload, run, alive };
}
