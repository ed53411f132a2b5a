import { ChevronDown } from "lucide-react";
import type { FormEvent } from "react";
import { card, secondaryButton } from "./accountStyles";

export const SERVICE_PLACEHOLDER = "https://cloud.example.com";

export function ConnectionSection({
  address,
  busy,
  onAddress,
  onConnect,
}: {
  address: string;
  busy: string;
  onAddress: (text: string) => void;
  onConnect: () => void;
}) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onConnect();
  };
  return (
    <details data-testid="cloud-connection" className={`${card} group`}>
      <summary className="flex cursor-pointer list-none items-center justify-between text-[16px] font-semibold">
        Cloud connection
        <ChevronDown size={16} className="text-zinc-400 transition-transform group-open:rotate-180" />
      </summary>
      <form onSubmit={submit} className="mt-4">
        <label htmlFor="service-address" className="text-[13px] font-medium text-zinc-300">
          Vask service address
        </label>
        <div className="mt-2 flex gap-2">
          <input
            id="service-address"
            type="url"
            required
            value={address}
            placeholder={SERVICE_PLACEHOLDER}
            spellCheck={false}
            onChange={(event) => onAddress(event.target.value)}
            className="h-10 min-w-0 flex-1 rounded-xl border border-white/10 bg-black/25 px-3 font-mono text-[13px] text-zinc-100 outline-none placeholder:text-zinc-600 focus:border-accent"
          />
          <button type="submit" disabled={busy !== ""} className={secondaryButton}>
            Connect
          </button>
        </div>
        <p className="mt-2 text-xs text-zinc-500">Use the service you trust with your Vask account and saved setup.</p>
      </form>
    </details>
  );
}
