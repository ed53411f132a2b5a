import { AnimatePresence, motion } from "motion/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../bridge";
import { pageFromValue, type PageId } from "../pages/pageIds";
import { renderPage } from "../pages/registry";
import { ReleaseNotesDialog } from "../pages/ReleaseNotesDialog";
import { SearchPalette } from "../search/SearchPalette";
import { applyAccent } from "../shared/accent";
import { commandApi, failureText } from "../shared/commands";
import type { Profile, Settings, Status } from "../shared/types";
import { useToast } from "../shared/useToast";
import { GreetingBlock } from "./GreetingBlock";
import { Sidebar } from "./Sidebar";
import { StatusCard } from "./StatusCard";
import { Toast } from "./Toast";
import { WindowButtons } from "./WindowButtons";

const STATUS_INTERVAL_MS = 4000;
const PAGE_TRANSITION = { duration: 0.18, ease: "easeOut" } as const;

export function MainView() {
  const [page, setPage] = useState<PageId>("home");
  const [status, setStatus] = useState<Status | null>(null);
  const [settings, setSettings] = useState<Settings | null>(null);
  const [profile, setProfile] = useState<Profile | null>(null);
  const [toast, showToast] = useToast();
  const alive = useRef(true);

  // Failures of these background calls are not shown: the last known state simply stays.
  const refreshStatus = useCallback(() => {
    commandApi.status().then(
      (reply) => {
        if (alive.current) setStatus(reply);
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    let cancelled = false;
    alive.current = true;
    commandApi.settings().then(
      (reply) => {
        if (cancelled) return;
        setSettings(reply);
        applyAccent(reply.accent);
      },
      () => {},
    );
    refreshStatus();
    commandApi.profile().then(
      (reply) => {
        if (!cancelled) setProfile(reply);
      },
      () => {},
    );
    commandApi.initialPage().then(
      (reply) => {
        const initial = pageFromValue(reply);
        if (!cancelled && initial) setPage(initial);
      },
      () => {},
    );
    const timer = window.setInterval(refreshStatus, STATUS_INTERVAL_MS);
    const stop = listen<unknown>("navigate", (payload) => {
      const next = pageFromValue(payload);
      if (next) setPage(next);
    });
    return () => {
      cancelled = true;
      alive.current = false;
      window.clearInterval(timer);
      stop();
    };
  }, [refreshStatus]);

  const launchGame = useCallback(
    (target?: string | null) => {
      const given = target ?? null;
      commandApi.launch(given).then(
        () => showToast(given ? "Launching Roblox and joining…" : "Launching Roblox…"),
        (reason: unknown) => showToast(failureText(reason), true),
      );
    },
    [showToast],
  );

  const onAccent = useCallback((colour: string) => {
    applyAccent(colour);
    setSettings((current) => (current ? { ...current, accent: colour } : current));
    commandApi.setAccent(colour).catch(() => {});
  }, []);

  const onHandler = useCallback(
    (enabled: boolean) => {
      commandApi.setHandler(enabled).then(refreshStatus, () => {});
    },
    [refreshStatus],
  );

  return (
    <div className="relative flex h-full overflow-hidden bg-base">
      <div className="pointer-events-none absolute -top-48 -left-48 h-[520px] w-[520px] rounded-full bg-accent opacity-[.13] blur-[120px]" />
      <Sidebar page={page} onSelect={setPage} footer={<StatusCard status={status} onOpen={() => launchGame(null)} />} />
      <div className="relative flex min-w-0 flex-1 flex-col">
        <header data-drag-region="true" className="flex h-[72px] shrink-0 items-center gap-6 pl-6">
          <SearchPalette onLaunch={launchGame} />
          {/* Lets presses between the greeting and the buttons reach the header, which moves the window. */}
          <div className="pointer-events-none ml-auto flex h-full items-center gap-4">
            {profile && <GreetingBlock profile={profile} />}
            <WindowButtons />
          </div>
        </header>
        <main className="min-h-0 flex-1 overflow-y-auto px-6 pb-8">
          <AnimatePresence mode="wait">
            <motion.div
              key={page}
              data-current-page={page}
              initial={{ opacity: 0, y: 8 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -6 }}
              transition={PAGE_TRANSITION}
            >
              {renderPage(page, {
                onLaunch: launchGame,
                running: status?.running ?? false,
                profile,
                onToast: showToast,
                status,
                settings,
                onAccent,
                onHandler,
              })}
            </motion.div>
          </AnimatePresence>
        </main>
      </div>
      <Toast toast={toast} />
      <ReleaseNotesDialog />
    </div>
  );
}
