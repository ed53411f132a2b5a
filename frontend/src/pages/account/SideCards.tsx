import { Crosshair, Flag, Layers, Monitor, type LucideIcon } from "lucide-react";
import { systemWords } from "../../shared/systemWords";
import { card } from "./accountStyles";

export const CLOUD_FEATURES: readonly { icon: LucideIcon; title: string; text: string }[] = [
  { icon: Layers, title: "Your mod library", text: "Skyboxes, sounds, cursors, fonts and texture packs." },
  { icon: Crosshair, title: "Your crosshairs", text: "Saved profiles, custom images and every little adjustment." },
  { icon: Flag, title: "Your preferences", text: "Graphics flags, favourites and accent colour." },
];

export function SideCards() {
  return (
    <div className="flex flex-col gap-5">
      <div className={card}>
        <h3 className="text-[16px] font-semibold">A familiar setup on every PC</h3>
        <div className="mt-4 flex flex-col gap-4">
          {CLOUD_FEATURES.map(({ icon: Icon, title, text }) => (
            <div key={title} className="flex gap-3.5">
              <div className="grid h-10 w-10 shrink-0 place-items-center rounded-xl bg-accent/15 text-accent">
                <Icon size={18} />
              </div>
              <div>
                <div className="text-sm font-medium">{title}</div>
                <div className="text-[13px] text-zinc-400">{text}</div>
              </div>
            </div>
          ))}
        </div>
      </div>
      <div className={card}>
        <h3 className="flex items-center gap-2 text-[16px] font-semibold">
          <Monitor size={17} className="mr-0.5 text-zinc-400" /> Always at home, even offline
        </h3>
        <p className="mt-2 text-[13px] text-zinc-400">
          Launching, mods and overlays work without an account. {systemWords().cloudLeaves}
        </p>
      </div>
    </div>
  );
}
