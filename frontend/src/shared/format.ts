// Texts the pages show for durations, times and counts.

/** "under 1m", "{m}m", "{h}h" or "{h}h {m}m"; there are no days. */
export function formatDuration(seconds: number): string {
  const minutes = Math.floor(seconds / 60);
  if (minutes < 1) return "under 1m";
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

// Made once: every older time of the home page is written with it at every reload, and a date
// written through `toLocaleDateString` sets up its formatter anew each time.
let shortDate: Intl.DateTimeFormat | undefined;

/** How long ago a Unix time was; `now` is in Unix seconds and may carry fractions. */
export function formatRelativeTime(time: number | null | undefined, now: number = Date.now() / 1000): string {
  if (!time) return "never";
  const ago = now - time;
  if (ago < 90) return "just now";
  if (ago < 3600) return `${Math.floor(ago / 60)}m ago`;
  if (ago < 86400) return `${Math.floor(ago / 3600)}h ago`;
  if (ago < 172800) return "yesterday";
  if (ago < 2592000) return `${Math.floor(ago / 86400)}d ago`;
  shortDate ??= new Intl.DateTimeFormat(undefined, { dateStyle: "short" });
  return shortDate.format(new Date(time * 1000));
}

// Rounds half up on the exact value: dividing first would let binary fractions such as 1.25 fall
// to the lower digit.
function roundedUnits(value: number, unit: number): number {
  return Math.floor((value + unit / 2) / unit);
}

function withTenths(tenths: number): string {
  const whole = Math.floor(tenths / 10);
  const fraction = tenths % 10;
  return fraction === 0 ? `${whole}` : `${whole}.${fraction}`;
}

/** "999", "1.2K", "12K", "1.2M"; 999,999 stays in thousands as "1000K". */
export function formatCount(count: number): string {
  if (count >= 1_000_000) return `${withTenths(roundedUnits(count, 100_000))}M`;
  if (count >= 10_000) return `${roundedUnits(count, 1_000)}K`;
  if (count >= 1_000) return `${withTenths(roundedUnits(count, 100))}K`;
  return `${count}`;
}

/** The greeting for an hour of the local clock (0-23). */
export function greeting(hour: number): string {
  if (hour < 5) return "Up late";
  if (hour < 12) return "Good morning";
  if (hour < 18) return "Good afternoon";
  return "Good evening";
}

/** Session timer: hours without a leading zero, then two-digit minutes and seconds. */
export function formatTimer(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = whole % 60;
  return `${hours}:${String(minutes).padStart(2, "0")}:${String(rest).padStart(2, "0")}`;
}
