import { Eye } from "lucide-react";
import { useCallback } from "react";
import { normaliseCrosshair } from "../crosshair/model";
import { ActionButton } from "../shared/ActionButton";
import { commandApi } from "../shared/commands";
import { PageSkeleton } from "../shared/Skeleton";
import { Switch } from "../shared/Switch";
import { EditorBlock } from "./overlay/EditorBlock";
import { LibraryBlock } from "./overlay/LibraryBlock";
import { PanelBlock } from "./overlay/PanelBlock";
import { PreviewBox } from "./overlay/PreviewBox";
import { ShareCodeBlock } from "./overlay/ShareCodeBlock";
import { useOverlayEditor } from "./overlay/useOverlayEditor";
import type { OverlayPageProps } from "./pageProps";

export function OverlayPage({ onToast }: OverlayPageProps) {
  const { record, loading, send } = useOverlayEditor(onToast);
  const onHotkey = useCallback((hotkey: string) => send({ hotkey }), [send]);

  if (!record) return <PageSkeleton waiting={loading} />;

  const crosshair = normaliseCrosshair(record.crosshair);

  const test = () => {
    commandApi.overlayTest().catch(() => {});
    onToast("Crosshair shown in the middle of your screen for 6 seconds.");
  };

  return (
    <div className="mx-auto flex w-full max-w-[1040px] flex-col gap-4">
      <div className="flex items-start justify-between gap-6">
        <div>
          <h1 className="text-2xl font-semibold">Overlay</h1>
          <p className="mt-1 text-sm text-zinc-400">
            A separate click-through window on top of Roblox. It only shows while Roblox is the window you're playing in.
          </p>
        </div>
        <div className="flex shrink-0 items-center gap-3">
          <ActionButton onClick={test}>
            <Eye size={14} />
            Test on screen
          </ActionButton>
          <div className="flex h-9 items-center gap-3 rounded-lg border border-white/10 bg-white/[.03] px-3 text-xs font-medium text-zinc-300">
            Crosshair in Roblox
            <Switch on={record.enabled} label="Crosshair in Roblox" onChange={(enabled) => send({ enabled })} />
          </div>
        </div>
      </div>
      <div className="grid grid-cols-[1fr_1.1fr] items-start gap-4">
        <div className="flex flex-col gap-4">
          <PreviewBox crosshair={crosshair} />
          <LibraryBlock record={record} crosshair={crosshair} send={send} onToast={onToast} />
        </div>
        <div className="flex flex-col gap-4">
          <EditorBlock crosshair={crosshair} send={send} onToast={onToast} />
          <ShareCodeBlock crosshair={crosshair} send={send} onToast={onToast} />
          <PanelBlock hotkey={record.hotkey} onHotkey={onHotkey} onToast={onToast} />
        </div>
      </div>
    </div>
  );
}
