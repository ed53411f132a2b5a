import { FrameBanner } from "./FrameBanner";

/**
 * Why a game link opened from the browser couldn't start Roblox, where the desktop had no
 * notifications to say it: the window was opened (or brought forward) for this message, which the
 * player may not have watched appear, so it stays until they dismiss it.
 */
export function LinkFailure({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  return (
    <FrameBanner
      tone="rose"
      title="A game link from your browser couldn't start Roblox"
      message={message}
      testId="link-failure"
      onDismiss={onDismiss}
    />
  );
}
