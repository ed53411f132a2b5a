export function LogoMark() {
  return (
    <div className="grid h-[26px] w-[26px] place-items-center rounded-md bg-accent shadow-[0_4px_16px_-4px] shadow-accent/70">
      <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
        <path d="M3 3.5 L8 12.5 L13 3.5" fill="none" stroke="#fff" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </div>
  );
}
