import { X } from "lucide-react";
import { useState } from "react";
import { ActionButton } from "../../shared/ActionButton";
import { commandApi, failureText } from "../../shared/commands";
import { ModalDialog } from "../../shared/ModalDialog";
import type { ModEntry } from "../../shared/types";
import type { ToastFn } from "../pageProps";

/** Stays open with the typed text after a refused name; the close button, Escape or a saved name closes it. */
export function RenameDialog({
  mod,
  onClose,
  onRenamed,
  onToast,
}: {
  mod: ModEntry;
  onClose: () => void;
  onRenamed: () => void;
  onToast: ToastFn;
}) {
  const [text, setText] = useState(mod.name);

  const submit = async () => {
    try {
      await commandApi.modRename(mod.id, text);
      onRenamed();
    } catch (reason) {
      onToast(failureText(reason), true);
    }
  };

  return (
    <ModalDialog label="Rename mod" onClose={onClose} backdropClassName="z-[60] bg-black/60 backdrop-blur-sm" className="w-full max-w-[380px]">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
        className="panel rounded-2xl bg-zinc-950 p-5"
      >
        <div className="mb-4 flex items-center justify-between">
          <h2 className="text-[15px] font-semibold">Rename mod</h2>
          <button
            type="button"
            aria-label="Cancel rename"
            onClick={onClose}
            className="grid h-8 w-8 place-items-center rounded-lg text-zinc-400 hover:bg-white/10 hover:text-white"
          >
            <X size={16} />
          </button>
        </div>
        <input
          autoFocus
          value={text}
          maxLength={60}
          aria-label="Mod name"
          onChange={(event) => setText(event.target.value)}
          className="h-10 w-full rounded-lg border border-white/10 bg-black/30 px-3 text-sm outline-none focus:border-accent/60"
        />
        <ActionButton tone="accent" className="mt-3 w-full">
          Save name
        </ActionButton>
      </form>
    </ModalDialog>
  );
}
