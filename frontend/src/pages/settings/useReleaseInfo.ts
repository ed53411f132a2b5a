import { useEffect, useState } from "react";
import { listen } from "../../bridge";
import { progressPercent, releaseApi, UPDATE_PROGRESS_EVENT, type ReleaseInfo, type UpdateProgress } from "./releaseCommands";

/** The `release_info` reply, asked for once when the caller appears; none until it comes or when it fails. */
export function useReleaseInfo(): ReleaseInfo | null {
  const [info, setInfo] = useState<ReleaseInfo | null>(null);
  useEffect(() => {
    let cancelled = false;
    releaseApi.releaseInfo().then(
      (reply) => {
        if (!cancelled) setInfo(reply);
      },
      () => {},
    );
    return () => {
      cancelled = true;
    };
  }, []);
  return info;
}

/** The download percentage of the latest "update-progress" event while the caller is shown; never cleared. */
export function useUpdatePercent(): number | null {
  const [percent, setPercent] = useState<number | null>(null);
  useEffect(() => listen<UpdateProgress>(UPDATE_PROGRESS_EVENT, (progress) => setPercent(progressPercent(progress))), []);
  return percent;
}
