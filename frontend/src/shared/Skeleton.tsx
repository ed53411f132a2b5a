import { cx } from "./cx";

/**
 * A placeholder where data will show. It shimmers only while they are on the way: a request that
 * failed leaves it standing still, since every frame of the shimmer repaints the window in
 * software. Size and corners come from `className`.
 */
export function Skeleton({ waiting = true, className, testId }: { waiting?: boolean; className?: string; testId?: string }) {
  return (
    <div
      data-testid={testId}
      data-skeleton={waiting ? "waiting" : "still"}
      aria-hidden="true"
      className={cx("skeleton", !waiting && "skeleton-still", className)}
    />
  );
}

/** The placeholder of a whole page until its first reply. */
export function PageSkeleton({ waiting }: { waiting: boolean }) {
  return <Skeleton waiting={waiting} testId="page-loading" className="mx-auto h-96 w-full max-w-[1040px] rounded-2xl" />;
}
