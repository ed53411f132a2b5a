import { useCallback, useEffect, useState } from "react";
import { listen } from "../../bridge";
import { commandApi, failureText } from "../../shared/commands";
import type { ApplyReport, ModsOverview, Preset } from "../../shared/types";
import { useShown } from "../../shared/useShown";
import type { ToastFn } from "../pageProps";
import type { ModChangeReport } from "./keptWithoutClient";

/**
 * `but`, when given, reads from the report what the action left undone besides failed files (a
 * sentence, or null when it left nothing).
 */
export type ModRunner = <R extends ApplyReport>(
  key: string,
  label: string,
  action: () => Promise<R>,
  but?: (report: R) => string | null,
) => Promise<boolean>;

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

/**
 * A reply that is the same for the whole run of the program: asked for on the first visit that
 * wants it and kept for the next ones; a failure is not kept, so the next visit asks again.
 */
function askedOnce<T>(ask: () => Promise<T>) {
  let kept: { value: T } | null = null;
  let asking: Promise<T> | null = null;
  return {
    kept: () => kept,
    get: () =>
      (asking ??= ask().then(
        (value) => {
          kept = { value };
          return value;
        },
        (reason: unknown) => {
          asking = null;
          throw reason;
        },
      )),
  };
}

// The built-in skies and cursors never change while the program runs. The skies' previews are
// drawn by the program on every request, which takes it a good part of a second, and each reply
// (about 300 kB of pictures as text) would otherwise be made, sent and dropped on every visit.
const builtInSkies = askedOnce(() => commandApi.skyboxPresets());
const builtInCursors = askedOnce(() => commandApi.cursorPresets());

export function useModActions(running: boolean, onToast: ToastFn): ModsState {
  const [overview, setOverview] = useState<ModsOverview | null>(null);
  const [skyPresets, setSkyPresets] = useState<Preset[] | null>(() => builtInSkies.kept()?.value ?? null);
  const [cursorPresets, setCursorPresets] = useState<Preset[]>(() => builtInCursors.kept()?.value ?? []);
  const [waiting, setWaiting] = useState(() => ({ overview: true, skyPresets: builtInSkies.kept() === null }));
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

  // The program brought Roblox's files in line by itself (Roblox was found again after changes
  // made while it was away): what the page shows of them is asked for again.
  useEffect(() => listen<unknown>("mods-applied", reload), [reload]);

  useEffect(() => {
    reload();
    builtInSkies
      .get()
      .then(
        (reply) => {
          if (shown.current) setSkyPresets(reply);
        },
        () => {},
      )
      .finally(() => answered("skyPresets"));
    builtInCursors.get().then(
      (reply) => {
        if (shown.current) setCursorPresets(reply);
      },
      () => {},
    );
  }, [reload, shown, answered]);

  const run = useCallback<ModRunner>(
    async (key, label, action, but) => {
      setBusy(key);
      let ok = false;
      try {
        const report = await action();
        const errors = report?.errors ?? [];
        const undone = errors.length === 0 && report && but ? but(report) : null;
        const waits = (report as ModChangeReport | null)?.waits;
        if (errors.length > 0) {
          onToast(`${label}, but ${errors.length} file(s) failed: ${errors[0]}`, true);
        } else if (waits) {
          onToast(waits);
          ok = true;
        } else if (undone) {
          // Done as asked; what is left is the player's to see to, not a failure.
          onToast(`${label}, but ${undone}`);
          ok = true;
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
