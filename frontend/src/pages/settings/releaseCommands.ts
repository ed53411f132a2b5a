import { invoke } from "../../bridge";

// The update and release-notes commands, called by name (they are not among `commandApi`'s).

export interface ReleaseInfo {
  version: string;
  notes: string;
  unseen: boolean;
}

export interface UpdateCheck {
  current: string;
  version: string | null;
  notes: string | null;
  pub_date: string | null;
}

/** Payload of the "update-progress" event. */
export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

export const UPDATE_PROGRESS_EVENT = "update-progress";

export const releaseApi = {
  releaseInfo: () => invoke<ReleaseInfo>("release_info"),
  releaseSeen: () => invoke<null>("release_seen"),
  updateCheck: () => invoke<UpdateCheck>("update_check"),
  updateInstall: (version: string) => invoke<null>("update_install", { version }),
};

/** The whole-number percentage of a progress event, or none without a usable total. */
export function progressPercent(progress: UpdateProgress): number | null {
  const { downloaded, total } = progress ?? {};
  if (typeof total !== "number" || total === 0 || typeof downloaded !== "number") return null;
  return Math.round((downloaded * 100) / total);
}
