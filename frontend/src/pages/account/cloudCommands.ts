import { invoke } from "../../bridge";

// The cloud account commands, called by name (they are not among `commandApi`'s).

export interface CloudUser {
  id: string;
  email: string;
  verified: boolean;
}

export interface Remote {
  revision: number;
  bytes: number;
  updated: number | null;
}

export interface CloudStatus {
  configured: boolean;
  endpoint: string;
  user: CloudUser | null;
  online: boolean;
  remote: Remote | null;
  message: string | null;
  canUndo: boolean;
}

export interface DeviceSignIn {
  url: string;
  userCode: string;
  expiresIn: number;
}

export interface LoadReply {
  backup: string;
  warning: string | null;
}

export const cloudApi = {
  status: () => invoke<CloudStatus>("cloud_status"),
  configure: (url: string) => invoke<null>("cloud_configure", { url }),
  begin: () => invoke<DeviceSignIn>("cloud_begin"),
  poll: () => invoke<boolean>("cloud_poll"),
  cancel: () => invoke<null>("cloud_cancel"),
  logout: () => invoke<null>("cloud_logout"),
  upload: (revision: number) => invoke<Remote>("cloud_upload", { revision }),
  download: () => invoke<LoadReply>("cloud_download"),
  undo: () => invoke<LoadReply>("cloud_undo"),
};

/** Opened in the browser only when it is an HTTPS address; anything else is refused. */
export function isHttpsAddress(url: unknown): url is string {
  if (typeof url !== "string") return false;
  try {
    return new URL(url).protocol === "https:";
  } catch {
    return false;
  }
}

/** "Saved {} · {} MB · version {}" of a cloud copy that exists. */
export function remoteSummary(remote: Remote): string {
  const saved = new Date((remote.updated ?? 0) * 1000).toLocaleString();
  const megabytes = (remote.bytes / 1_048_576).toFixed(1);
  return `Saved ${saved} · ${megabytes} MB · version ${remote.revision}`;
}

/**
 * The line under "Your cloud copy". Without a reply about the copy nothing is known of it, so
 * that says why rather than inviting a first save over a copy that may well exist.
 */
export function copySummary(status: Pick<CloudStatus, "online" | "remote">): string {
  const { remote } = status;
  if (remote === null) {
    return status.online
      ? "Your cloud copy couldn't be read. Refresh to try again."
      : "Vask Cloud can't be reached right now, so your cloud copy isn't shown.";
  }
  return remote.revision !== 0 ? remoteSummary(remote) : "Save your setup from this PC to get started.";
}
