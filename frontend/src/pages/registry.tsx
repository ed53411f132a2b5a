import { Suspense, type ReactNode } from "react";
import type { PageId } from "./pageIds";
import type { HomePageProps, SettingsPageProps } from "./pageProps";
import { HomePage } from "./HomePage";
import { deferred } from "../shared/deferred";

/** Everything the frame can hand a page; each page takes only its own part. */
export type FrameForPages = HomePageProps & SettingsPageProps;

// Home is the first page drawn; the others come as chunks of their own once the window has drawn
// its first frame (`preloadPages`), so the first script is smaller and a switch still draws at once.
const Mods = deferred(() => import("./ModsPage").then((module) => module.ModsPage));
const Performance = deferred(() => import("./PerformancePage").then((module) => module.PerformancePage));
const Overlay = deferred(() => import("./OverlayPage").then((module) => module.OverlayPage));
const Account = deferred(() => import("./AccountPage").then((module) => module.AccountPage));
const Settings = deferred(() => import("./SettingsPage").then((module) => module.SettingsPage));

const DEFERRED_PAGES = [Mods, Performance, Overlay, Account, Settings];

export function preloadPages(): void {
  for (const page of DEFERRED_PAGES) page.preload().catch(() => {});
}

/** Every page's code, for the build, which draws each page as its first frame shows it. */
export function loadPages(): Promise<unknown> {
  return Promise.all(DEFERRED_PAGES.map((page) => page.preload()));
}

// The one place that plugs page components into the frame.
export function renderPage(id: PageId, frame: FrameForPages): ReactNode {
  return <Suspense fallback={null}>{pageOf(id, frame)}</Suspense>;
}

function pageOf(id: PageId, frame: FrameForPages): ReactNode {
  switch (id) {
    case "home":
      return (
        <HomePage onLaunch={frame.onLaunch} running={frame.running} profile={frame.profile} onToast={frame.onToast} status={frame.status} />
      );
    case "mods":
      return <Mods.Component running={frame.running} status={frame.status} onToast={frame.onToast} />;
    case "performance":
      return <Performance.Component running={frame.running} onToast={frame.onToast} />;
    case "overlay":
      return <Overlay.Component onToast={frame.onToast} />;
    case "account":
      return <Account.Component onToast={frame.onToast} />;
    case "settings":
      return (
        <Settings.Component
          status={frame.status}
          settings={frame.settings}
          onAccent={frame.onAccent}
          onHandler={frame.onHandler}
        />
      );
  }
}
