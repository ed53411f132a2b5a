import { Braces, Check, Download, Flag, Search, Sparkles, Upload } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useMemo, useState } from "react";
import { ActionButton } from "../../shared/ActionButton";
import { commandApi } from "../../shared/commands";
import { leftToPlayer } from "../../shared/flagsLeft";
import { openFileDialog, saveFileDialog } from "../../shared/shell";
import type { PerfState } from "../../shared/types";
import type { ToastFn } from "../pageProps";
import { FLAG_PRESETS, JSON_FILE_FILTER } from "./constants";
import { FlagList } from "./FlagList";
import { ForeignFlags } from "./ForeignFlags";
import { PerfSection } from "./PerfSection";
import { flagsFromJson, flagsOutsideTable } from "./perfRules";
import type { PerfRunner } from "./usePerfActions";

export function FlagsSection({ snapshot, run, onToast }: { snapshot: PerfState; run: PerfRunner; onToast: ToastFn }) {
  const { perf, allowed, flagsLeft, flagsFile, flagsForeign } = snapshot;
  const [search, setSearch] = useState("");
  const [jsonText, setJsonText] = useState<string | null>(null);

  const ignored = useMemo(() => flagsOutsideTable(perf.flags, allowed), [perf.flags, allowed]);

  const changeFlag = (name: string, value: string | null) => {
    const flags = { ...perf.flags };
    if (value === null) delete flags[name];
    else flags[name] = value;
    void run("Flag saved", () => commandApi.perfSetFlags(flags));
  };

  const importFlags = async () => {
    const path = await openFileDialog({ title: "Import flags", multiple: false, filters: JSON_FILE_FILTER }).catch(() => null);
    if (typeof path === "string") await run("Flags imported", () => commandApi.perfImport(path));
  };

  const exportFlags = async () => {
    const path = await saveFileDialog({ title: "Export flags", defaultPath: "vask-flags.json", filters: JSON_FILE_FILTER }).catch(() => null);
    if (typeof path === "string") await run("Flags exported", () => commandApi.perfExport(path), false);
  };

  const saveJson = async () => {
    const flags = flagsFromJson(jsonText ?? "");
    if (!flags) {
      onToast("That isn't a valid JSON object.", true);
      return;
    }
    await run("Flags saved", () => commandApi.perfSetFlags(flags));
    setJsonText(null);
  };

  const toggleJson = () =>
    setJsonText((open) => (open === null ? JSON.stringify(perf.flags, null, 2) : null));

  return (
    <PerfSection icon={Flag} title="Fast flags" hint={`${allowed.length} flags on Roblox's allowlist`}>
      <div className="flex flex-wrap items-center gap-2">
        {FLAG_PRESETS.map((preset) => {
          const chosen = perf.preset === preset.id;
          return (
            <ActionButton
              key={preset.id}
              title={preset.tooltip}
              tone={chosen ? "accent" : "plain"}
              onClick={() => run(`${preset.label} preset applied`, () => commandApi.perfPreset(preset.id))}
            >
              {chosen ? <Check size={14} /> : <Sparkles size={14} />}
              {preset.label}
            </ActionButton>
          );
        })}
        <ActionButton onClick={() => run("Quality flags cleared", () => commandApi.perfPreset("none"))}>Clear</ActionButton>
        <div className="ml-auto flex gap-2">
          <ActionButton onClick={importFlags}>
            <Upload size={14} />
            Import
          </ActionButton>
          <ActionButton onClick={exportFlags}>
            <Download size={14} />
            Export
          </ActionButton>
          <ActionButton tone={jsonText !== null ? "accent" : "plain"} onClick={toggleJson}>
            <Braces size={14} />
            JSON
          </ActionButton>
        </div>
      </div>

      <AnimatePresence initial={false}>
        {ignored.length > 0 && (
          <motion.div
            key="ignored"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            className="overflow-hidden"
          >
            <p data-ignored="" className="mt-3 text-xs text-amber-300/90">
              Not on the allowlist, so Roblox ignores {ignored.length === 1 ? "it" : "them"}:{" "}
              <span className="font-mono">{ignored.join(", ")}</span>
            </p>
          </motion.div>
        )}
      </AnimatePresence>

      <ForeignFlags flags={flagsForeign} />

      {flagsLeft.length > 0 && (
        <div data-left="" className="mt-3 text-xs text-amber-300/90">
          <p>Left in Roblox&apos;s flag file, not kept by Vask:</p>
          <ul className="mt-1">
            {flagsLeft.map((flag) => (
              <li key={flag.name}>
                <span className="font-mono">{flag.name}</span>: {flag.reason}.
              </li>
            ))}
          </ul>
          <p className="mt-2">{leftToPlayer(flagsLeft.length)}</p>
          {flagsFile && <p data-left-file="" className="mt-1 font-mono break-all text-amber-200/80 select-text">{flagsFile}</p>}
        </div>
      )}

      {jsonText !== null ? (
        <div className="mt-4">
          <textarea
            value={jsonText}
            aria-label="Flags as JSON"
            spellCheck={false}
            onChange={(event) => setJsonText(event.target.value)}
            className="h-64 w-full resize-none rounded-lg border border-white/10 bg-black/30 p-3 font-mono text-xs outline-none focus:border-accent/60"
          />
          <div className="mt-2 flex justify-end gap-2">
            <ActionButton onClick={() => setJsonText(null)}>Cancel</ActionButton>
            <ActionButton tone="accent" onClick={saveJson}>
              Save flags
            </ActionButton>
          </div>
        </div>
      ) : (
        <>
          <label className="mt-4 flex h-9 items-center gap-2 rounded-lg border border-white/10 bg-black/20 px-3 focus-within:border-accent/60">
            <Search size={14} className="text-zinc-500" />
            <input
              value={search}
              aria-label="Search flags"
              placeholder="Search flags…"
              onChange={(event) => setSearch(event.target.value)}
              className="min-w-0 flex-1 bg-transparent text-sm outline-none"
            />
          </label>
          <FlagList snapshot={snapshot} search={search} onChange={changeFlag} />
        </>
      )}
    </PerfSection>
  );
}
