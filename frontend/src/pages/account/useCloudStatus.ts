import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { failureText } from "../../shared/commands";
import { useShown } from "../../shared/useShown";
import { cloudApi, type CloudStatus } from "./cloudCommands";

export interface CloudStatusState {
  status: CloudStatus | null;
  address: string;
  setAddress: (text: string) => void;
  /** Sends `cloud_status`; while the page is shown its reply replaces the status and the address field. */
  loadCloudStatus: () => Promise<void>;
  /** The `cloud_status` of the page's opening is on its way. */
  loading: boolean;
  shown: RefObject<boolean>;
}

/**
 * The account page's status: loaded when the page opens (a failure goes to `onOpenFailure`), and
 * `cloud_cancel` sent, without waiting, when the page is left.
 */
export function useCloudStatus(onOpenFailure: (text: string) => void): CloudStatusState {
  const [status, setStatus] = useState<CloudStatus | null>(null);
  const [address, setAddress] = useState("");
  const [loading, setLoading] = useState(true);
  const shown = useShown();
  const reportOpenFailure = useRef(onOpenFailure);
  reportOpenFailure.current = onOpenFailure;

  const loadCloudStatus = useCallback(async () => {
    const reply = await cloudApi.status();
    if (!shown.current) return;
    setStatus(reply);
    setAddress(reply.endpoint);
  }, [shown]);

  useEffect(() => {
    loadCloudStatus()
      .catch((reason: unknown) => {
        if (shown.current) reportOpenFailure.current(failureText(reason));
      })
      .finally(() => {
        if (shown.current) setLoading(false);
      });
    return () => {
      cloudApi.cancel().catch(() => {});
    };
  }, [loadCloudStatus, shown]);

  return { status, address, setAddress, loadCloudStatus, loading, shown };
}
