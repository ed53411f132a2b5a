import type { ReactNode } from "react";
import type { PageId } from "./pageIds";
import type { HomePageProps, SettingsPageProps, ToastFn } from "./pageProps";
import { AccountPage } from "./AccountPage";
import { HomePage } from "./HomePage";
import { ModsPage } from "./ModsPage";
import { OverlayPage } from "./OverlayPage";
import { PerformancePage } from "./PerformancePage";
import { SettingsPage } from "./SettingsPage";

/** Everything the frame can hand a page; each page takes only its own part. */
export interface FrameForPages extends HomePageProps, SettingsPageProps {
  onToast: ToastFn;
}

// The one place that plugs page components into the frame.
export function renderPage(id: PageId, frame: FrameForPages): ReactNode {
  switch (id) {
    case "home":
      return <HomePage onLaunch={frame.onLaunch} running={frame.running} profile={frame.profile} />;
    case "mods":
      return <ModsPage running={frame.running} onToast={frame.onToast} />;
    case "performance":
      return <PerformancePage running={frame.running} onToast={frame.onToast} />;
    case "overlay":
      return <OverlayPage onToast={frame.onToast} />;
    case "account":
      return <AccountPage onToast={frame.onToast} />;
    case "settings":
      return (
        <SettingsPage
          status={frame.status}
          settings={frame.settings}
          onAccent={frame.onAccent}
          onHandler={frame.onHandler}
        />
      );
  }
}
