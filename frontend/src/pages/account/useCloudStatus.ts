import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { failureText } from "../../shared/commands";
import { cloudApi, type CloudStatus } from "./cloudCommands";

export interface CloudStatusState {
  status: CloudStatus | null;
  address: string;
  setAddress: (text: string) => void;
  /** Sends `cloud_status`; while the page is shown its reply replaces the status and the address field. */
  loadCloudStatus: () => Promise<void>;
  shown: RefObject<boolean>;
}

/**
 * The account page's status: loaded when the page opens (a failure goes to `onOpenFailure`), and
 * `cloud_cancel` sent, without waiting, when the page is left.
 */
export function useCloudStatus(onOpenFailure: (text: string) => void): CloudStatusState {
  const [status, setStatus] = useState<CloudStatus | null>(null);
  const [address, setAddress] = useState("");
  const shown = useRef(false);
  const reportOpenFailure = useRef(onOpenFailure);
  reportOpenFailure.current = onOpenFailure;

  const loadCloudStatus = useCallback(async () => {
    const reply = await cloudApi.status();
    if (!shown.current) return;
    setStatus(reply);
    setAddress(reply.endpoint);
  }, []);

  useEffect(() => {
    shown.current = true;
    loadCloudStatus().catch((reason: unknown) => {
      if (shown.current) reportOpenFailure.current(failureText(reason));
    });
    return () => {
      shown.current = false;
      cloudApi.cancel().catch(() => {});
    };
  }, [loadCloudStatus]);

  return { status, address, setAddress, loadCloudStatus, shown };
}
