import { CircleCheck } from "lucide-react";
import type { PerfState } from "../../shared/types";
import { capText } from "./perfRules";

export function RendererPanel({ snapshot }: { snapshot: PerfState }) {
  return (
    <div data-panel="renderer" className="panel rounded-2xl p-5">
      <div className="flex items-center gap-2 text-[11px] font-semibold tracking-wider text-zinc-500 uppercase">
        <CircleCheck size={14} />
        Roblox last started with
      </div>
      <div className="mt-3 text-xl font-semibold uppercase">{snapshot.renderer ?? "unknown"}</div>
      <div className="mt-1 text-sm text-zinc-400">
        {snapshot.renderSize ? `rendering at ${snapshot.renderSize}` : "no render size in the log"}
        {" · "}
        {capText(snapshot.fps)}
      </div>
    </div>
  );
}
