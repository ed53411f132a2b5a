import { FrameBanner } from "./FrameBanner";

/**
 * A change of Vask's files that Vask couldn't finish, as the start (or a change since) found it:
 * what happened, the folder that keeps it and what to do. Nothing else tells a player who started
 * Vask from the menu, so it stays until they dismiss it, or until the change is finished.
 */
export function DataProblem({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  return (
    <FrameBanner
      tone="amber"
      title="Vask couldn't finish an earlier change of its files"
      message={message}
      testId="data-problem"
      onDismiss={onDismiss}
    />
  );
}
