import { AnimatePresence, motion } from "motion/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../bridge";
import { replayEarlyInput } from "../earlyInput";
import { pageFromValue, type PageId } from "../pages/pageIds";
import { preloadPages, renderPage } from "../pages/registry";
import { ReleaseNotesDialog } from "../pages/ReleaseNotesDialog";
import { SearchPalette } from "../search/SearchPalette";
import { applyAccent } from "../shared/accent";
import { afterFirstFrame } from "../shared/afterFirstFrame";
import { commandApi, failureText } from "../shared/commands";
import type { Profile, Settings, Status } from "../shared/types";
import { useVisibleInterval } from "../shared/usePageVisible";
import { useShown } from "../shared/useShown";
import { useToast } from "../shared/useToast";
import { DataProblem } from "./DataProblem";
import { GreetingBlock } from "./GreetingBlock";
import { LinkFailure } from "./LinkFailure";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { Sidebar } from "./Sidebar";
import { StatusCard } from "./StatusCard";
import { Toast } from "./Toast";
import { WindowButtons } from "./WindowButtons";

// The program tells the frame when the game client starts or ends (the event "status"); the poll
// catches what changes without it within seconds: the client installed, updated or removed, and
// the game's links taken by another program. A reply like the last one costs no drawing.
const STATUS_INTERVAL_MS = 4000;
const PAGE_TRANSITION = { duration: 0.18, ease: "easeOut" } as const;

// `initialPage` is the page the first frame shows: Home, or the one a press on the frame's sidebar
// showed before the script came.
export function MainView({ initialPage }: { initialPage: PageId }) {
  const [page, setPage] = useState<PageId>(initialPage);
  const [status, setStatus] = useState<Status | null>(null);
  const [settings, setSettings] = useState<Settings | null>(null);
  const [profile, setProfile] = useState<Profile | null>(null);
  // Read again with every status reply, so the greeting follows the clock.
  const [hour, setHour] = useState(() => new Date().getHours());
  const [toast, showToast] = useToast();
  const [linkFailure, setLinkFailure] = useState<string | null>(null);
  // The problems of the data folder the player has dismissed; one said anew is shown again.
  const [dismissedProblems, setDismissedProblems] = useState<readonly string[]>([]);
  const shown = useShown();
  const lastStatus = useRef("");
  const pageArea = useRef<HTMLElement>(null);
  // The page area keeps its scroll position across pages, so each page, as it comes in, puts it
  // back to the top: a page opens at its start, not where the last one was left.
  const pageAtTop = useCallback((node: HTMLDivElement | null) => {
    if (node && pageArea.current) pageArea.current.scrollTop = 0;
  }, []);

  const takeStatus = useCallback(
    (reply: Status) => {
      if (!shown.current) return;
      // A reply equal to the last one leaves the frame as drawn, not even drawn again, so the
      // window stays at rest between polls and as it comes to the front.
      const text = JSON.stringify(reply);
      if (text !== lastStatus.current) {
        lastStatus.current = text;
        setStatus(reply);
      }
      setHour(new Date().getHours());
    },
    [shown],
  );
  // Failures of these background calls are not shown: the last known state simply stays.
  const refreshStatus = useCallback(() => {
    commandApi.status().then(takeStatus, () => {});
  }, [takeStatus]);

  useEffect(() => {
    commandApi.settings().then(
      (reply) => {
        if (!shown.current) return;
        setSettings(reply);
        applyAccent(reply.accent);
      },
      () => {},
    );
    refreshStatus();
    commandApi.profile().then(
      (reply) => {
        if (shown.current) setProfile(reply);
      },
      () => {},
    );
    commandApi.initialPage().then(
      (reply) => {
        const initial = pageFromValue(reply);
        if (shown.current && initial) setPage(initial);
      },
      () => {},
    );
    const stopNavigate = listen<unknown>("navigate", (payload) => {
      const next = pageFromValue(payload);
      if (next) setPage(next);
    });
    const stopStatus = listen<Status>("status", takeStatus);
    // A game link opened from the browser whose start failed, where the desktop had no
    // notifications to say so: the window was opened (or brought forward) to say it.
    const stopLaunchFailed = listen<unknown>("launch-failed", (message) => {
      if (typeof message === "string") setLinkFailure(message);
    });
    return () => {
      stopNavigate();
      stopStatus();
      stopLaunchFailed();
    };
  }, [refreshStatus, takeStatus, shown]);
  useVisibleInterval(refreshStatus, STATUS_INTERVAL_MS);
  // Another program can take the game's links while the window is in the background, and no
  // event tells of it: the status is asked for again when the window comes to the front and when
  // the settings page, whose switch shows it, is opened.
  useEffect(() => {
    window.addEventListener("focus", refreshStatus);
    return () => window.removeEventListener("focus", refreshStatus);
  }, [refreshStatus]);
  useEffect(() => {
    if (page === "settings") refreshStatus();
  }, [page, refreshStatus]);
  useEffect(() => afterFirstFrame(preloadPages), []);
  // The frame is taken over and every handler of it listens (the effects of its parts ran first):
  // what was pressed on it meanwhile is done now, and what repaints the window may join (see the
  // first-frame rules of index.css).
  useEffect(() => {
    document.documentElement.classList.remove("first-frame");
    void replayEarlyInput();
  }, []);

  const dataProblems = (status?.dataProblems ?? []).filter((problem) => !dismissedProblems.includes(problem));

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

  // A refusal is the settings page's to show, beside the switch.
  const onHandler = useCallback(
    (enabled: boolean) => commandApi.setHandler(enabled).then(() => refreshStatus()),
    [refreshStatus],
  );

  return (
    <div className="relative flex h-full overflow-hidden bg-base">
      <div data-glow="" className="accent-glow absolute top-0 left-0 h-[640px] w-[640px] [--glow-at:68px_68px]" />
      <Sidebar page={page} onSelect={setPage} footer={<StatusCard status={status} onOpen={() => launchGame(null)} />} />
      <div className="relative flex min-w-0 flex-1 flex-col">
        <header data-drag-region="true" className="flex h-[72px] shrink-0 items-center gap-6 pl-6">
          <SearchPalette onLaunch={launchGame} />
          {/* Lets presses between the greeting and the buttons reach the header, which moves the window. */}
          <div className="pointer-events-none ml-auto flex h-full items-center gap-4">
            {profile && <GreetingBlock profile={profile} hour={hour} />}
            <WindowButtons />
          </div>
        </header>
        {linkFailure !== null && <LinkFailure message={linkFailure} onDismiss={() => setLinkFailure(null)} />}
        {dataProblems.map((problem) => (
          <DataProblem
            key={problem}
            message={problem}
            onDismiss={() => setDismissedProblems((dismissed) => [...dismissed, problem])}
          />
        ))}
        {/* The scroll bar's room is kept whether or not the page is taller than the window: a page
            that grows or shrinks as its data come does not change its width. */}
        <main ref={pageArea} className="min-h-0 flex-1 overflow-y-auto px-6 pb-8 [scrollbar-gutter:stable]">
          <AnimatePresence mode="wait" initial={false}>
            <motion.div
              key={page}
              ref={pageAtTop}
              data-current-page={page}
              initial={{ opacity: 0, y: 8 }}
              animate={{ opacity: 1, y: 0 }}
              exit={{ opacity: 0, y: -6 }}
              transition={PAGE_TRANSITION}
            >
              <PageErrorBoundary>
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
              </PageErrorBoundary>
            </motion.div>
          </AnimatePresence>
        </main>
      </div>
      <Toast toast={toast} />
      <ReleaseNotesDialog />
    </div>
  );
}
