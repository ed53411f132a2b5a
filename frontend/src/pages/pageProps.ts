import type { Profile, Settings, Status } from "../shared/types";

// What the frame hands each page. A page file exports one component taking its props type.

export type ToastFn = (text: string, bad?: boolean) => void;
/** The frame's launch flow: `target` is a place ID as decimal text, a game link or URI, or none. */
export type LaunchFn = (target?: string | null) => void;

export interface HomePageProps {
  onLaunch: LaunchFn;
  running: boolean;
  profile: Profile | null;
  onToast: ToastFn;
  /** The last status reply, none until it has come: whether there is a client to play with. */
  status: Status | null;
}

export interface ModsPageProps {
  running: boolean;
  /** The last status reply, none until it has come: whether there is a client to put mods into. */
  status: Status | null;
  onToast: ToastFn;
}

export interface PerformancePageProps {
  running: boolean;
  onToast: ToastFn;
}

export interface OverlayPageProps {
  onToast: ToastFn;
}

export interface AccountPageProps {
  onToast: ToastFn;
}

export interface SettingsPageProps {
  status: Status | null;
  settings: Settings | null;
  onAccent: (colour: string) => void;
  /** Changes the handler; fails with the reason the change was refused. */
  onHandler: (enabled: boolean) => Promise<void>;
}
