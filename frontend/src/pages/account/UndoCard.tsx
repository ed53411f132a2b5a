import { Loader2, RotateCcw } from "lucide-react";
import { useIntoView } from "../../shared/useIntoView";
import { card, secondaryButton } from "./accountStyles";

export function UndoCard({ busy, armed, onClick }: { busy: string; armed: boolean; onClick: () => void }) {
  const confirmation = useIntoView<HTMLDivElement>(armed);
  return (
    <div ref={confirmation} data-testid="undo-card" className={card}>
      <h3 className="text-[16px] font-semibold">Previous setup on this PC</h3>
      <p className="mt-0.5 text-[13px] text-zinc-400">Undo your last cloud load. Your cloud copy stays saved.</p>
      <button type="button" disabled={busy !== ""} onClick={onClick} className={`${secondaryButton} mt-4`}>
        {busy === "undo" ? <Loader2 size={15} className="animate-spin" /> : <RotateCcw size={15} />}
        {armed ? "Confirm restore" : "Undo last cloud load"}
      </button>
    </div>
  );
}
