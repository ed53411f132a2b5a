import { useEffect, useState } from "react";
import { motion } from "motion/react";
import { Crosshair, LayoutPanelTop, Minus, Square, X } from "lucide-react";
import { invoke, listen, windowControl, windowLabel } from "./bridge";

// Placeholder views: enough to show that each window loads its view and reaches the native side.
// The real frame and pages replace these.

function MainView() {
  const [status, setStatus] = useState("waiting");
  const [lastEvent, setLastEvent] = useState("");

  useEffect(() => {
    let cancelled = false;
    invoke<unknown>("status")
      .then((reply) => {
        if (!cancelled) setStatus(JSON.stringify(reply));
      })
      .catch((message: unknown) => {
        if (!cancelled) setStatus(String(message));
      });
    const stop = listen<string>("navigate", (page) => setLastEvent(page));
    return () => {
      cancelled = true;
      stop();
    };
  }, []);

  return (
    <div className="flex h-full flex-col">
      <header data-drag-region="true" className="flex h-[72px] items-center justify-between border-b border-line px-6">
        <span className="pointer-events-none text-sm font-bold tracking-wider">VASK</span>
        <div className="flex">
          <button aria-label="Minimise" className="grid h-8 w-10 place-items-center" onClick={() => void windowControl.minimize()}>
            <Minus size={14} />
          </button>
          <button aria-label="Maximise" className="grid h-8 w-10 place-items-center" onClick={() => void windowControl.toggleMaximize()}>
            <Square size={12} />
          </button>
          <button aria-label="Close" className="grid h-8 w-10 place-items-center hover:bg-[#e5484d]" onClick={() => void windowControl.close()}>
            <X size={14} />
          </button>
        </div>
      </header>
      <motion.main
        initial={{ opacity: 0, y: 8 }}
        animate={{ opacity: 1, y: 0 }}
        transition={{ duration: 0.18, ease: "easeOut" }}
        className="p-6"
      >
        <h1 id="vask-main" className="text-2xl font-semibold">
          Vask
        </h1>
        <p className="text-sm text-zinc-400">
          Window <span id="vask-label">{windowLabel()}</span>
        </p>
        <p className="text-sm text-zinc-400">
          status: <span id="vask-status">{status}</span>
        </p>
        <p className="text-sm text-zinc-400">
          last navigate: <span id="vask-event">{lastEvent}</span>
        </p>
      </motion.main>
    </div>
  );
}

function OverlayView({ kind }: { kind: "crosshair" | "panel" }) {
  const Icon = kind === "crosshair" ? Crosshair : LayoutPanelTop;
  return (
    <div id={`vask-${kind}`} className="grid h-full place-items-center text-accent">
      <Icon size={32} />
    </div>
  );
}

export function App({ view }: { view: string }) {
  if (view === "crosshair") return <OverlayView kind="crosshair" />;
  if (view === "panel") return <OverlayView kind="panel" />;
  return <MainView />;
}
