import { AnimatePresence, motion } from "motion/react";
import { Link2, Search, Users } from "lucide-react";
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { commandApi, failureText } from "../shared/commands";
import { cx } from "../shared/cx";
import { formatCount } from "../shared/format";
import { GameImage } from "../shared/GameImage";
import type { Card } from "../shared/types";
import { isDirectTarget, isPaletteShortcut, joinLabel } from "./target";

const SEARCH_DELAY_MS = 300;
const CLOSE_DELAY_MS = 150;

function longEnough(text: string): boolean {
  return Array.from(text.trim()).length >= 2;
}

function KeyHint({ children }: { children: string }) {
  return (
    <kbd className="rounded-md border border-white/10 bg-white/5 px-1.5 py-0.5 font-sans text-[11px] text-zinc-400">{children}</kbd>
  );
}

export function SearchPalette({ onLaunch }: { onLaunch: (target: string) => void }) {
  const [text, setText] = useState("");
  const [results, setResults] = useState<Card[] | null>(null);
  // Why the search for the current text has no results, when it failed.
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState(0);
  const [active, setActive] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const searchTimer = useRef<number | undefined>(undefined);
  const closeTimer = useRef<number | undefined>(undefined);
  // Bumped on every change of the text, so a reply for an older text is recognised as stale.
  const generation = useRef(0);
  const listId = useId();
  const optionId = (index: number) => `${listId}-${index}`;

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (!isPaletteShortcut(event)) return;
      event.preventDefault();
      input.current?.focus();
      // Whatever the field still holds is chosen, so typing or pasting replaces it.
      input.current?.select();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.clearTimeout(searchTimer.current);
      window.clearTimeout(closeTimer.current);
      generation.current += 1;
    };
  }, []);

  const change = (next: string) => {
    setText(next);
    setResults(null);
    setFailure(null);
    setSelected(0);
    window.clearTimeout(searchTimer.current);
    const current = ++generation.current;
    if (isDirectTarget(next) || !longEnough(next)) return;
    searchTimer.current = window.setTimeout(() => {
      commandApi
        .search(next)
        .then((cards) => {
          if (generation.current === current) setResults(cards);
        })
        .catch((reason) => {
          if (generation.current === current) setFailure(failureText(reason));
        });
    }, SEARCH_DELAY_MS);
  };

  const direct = isDirectTarget(text);

  const launch = (target: string) => {
    onLaunch(target);
    change("");
    window.clearTimeout(closeTimer.current);
    setActive(false);
    input.current?.blur();
  };

  const launchSelected = () => {
    if (direct) launch(text);
    else if (results && results[selected]) launch(String(results[selected].placeId));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      change("");
      input.current?.blur();
    } else if (event.key === "Enter") {
      launchSelected();
    } else if ((event.key === "ArrowDown" || event.key === "ArrowUp") && results && results.length > 0) {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((index) => (index + step + results.length) % results.length);
    }
  };

  const open = active && longEnough(text);
  const entries = direct ? 1 : (results?.length ?? 0);
  const chosen = direct ? 0 : selected;

  return (
    <div className="relative w-full max-w-[640px]">
      <div className="flex h-11 items-center gap-3 rounded-xl border border-white/10 bg-white/[.04] px-3.5 transition-colors focus-within:border-accent">
        <Search size={16} className="shrink-0 text-zinc-500" />
        <input
          ref={input}
          value={text}
          role="combobox"
          aria-label="Search experiences, or paste a link or place ID"
          aria-autocomplete="list"
          aria-expanded={open}
          aria-controls={open ? listId : undefined}
          aria-activedescendant={open && chosen < entries ? optionId(chosen) : undefined}
          spellCheck={false}
          placeholder="Search experiences, or paste a link or place ID…"
          onChange={(event) => change(event.target.value)}
          onKeyDown={onKeyDown}
          onFocus={() => {
            window.clearTimeout(closeTimer.current);
            setActive(true);
          }}
          onBlur={() => {
            window.clearTimeout(closeTimer.current);
            closeTimer.current = window.setTimeout(() => setActive(false), CLOSE_DELAY_MS);
          }}
          className="h-full min-w-0 flex-1 bg-transparent text-sm text-zinc-100 outline-none placeholder:text-zinc-500"
        />
        <KeyHint>Ctrl + K</KeyHint>
      </div>
      <AnimatePresence>
        {open && (
          <motion.div
            id={listId}
            role="listbox"
            aria-label="Search results"
            initial={{ opacity: 0, y: -6 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -6 }}
            transition={{ duration: 0.14 }}
            className="absolute inset-x-0 top-[52px] z-40 overflow-hidden rounded-2xl border border-white/10 bg-[#111116] p-1.5 shadow-2xl"
          >
            {direct ? (
              <Entry id={optionId(0)} selected onPick={() => launch(text)} onHover={() => {}} index={0}>
                <div className="grid h-10 w-10 place-items-center rounded-lg bg-accent/15 text-accent">
                  <Link2 size={18} />
                </div>
                <div className="text-sm font-medium">{joinLabel(text)}</div>
              </Entry>
            ) : failure !== null ? (
              <div className="px-3 py-3 text-sm text-zinc-500">{failure}</div>
            ) : results === null ? (
              <div className="px-3 py-3 text-sm text-zinc-500">Searching…</div>
            ) : results.length === 0 ? (
              <div className="px-3 py-3 text-sm text-zinc-500">No experiences found.</div>
            ) : (
              results.map((card, index) => (
                <Entry
                  key={`${card.universeId}-${index}`}
                  id={optionId(index)}
                  index={index}
                  selected={index === selected}
                  onPick={() => launch(String(card.placeId))}
                  onHover={() => setSelected(index)}
                >
                  <GameImage src={card.icon} name={card.name} className="h-10 w-10 shrink-0 rounded-lg text-[16px]" shown={40} />
                  <div className="min-w-0">
                    <div className="truncate text-sm font-medium">{card.name}</div>
                    <div className="flex items-center gap-1 text-xs text-zinc-500">
                      <Users size={12} />
                      <span>
                        {formatCount(card.players)} playing
                        {card.rating !== 0 && ` · ${card.rating}% liked`}
                      </span>
                    </div>
                  </div>
                </Entry>
              ))
            )}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

// Solid fills, the selected one the list's own lightened as white at 7 % would: a page behind the
// list must not read through its rows.
const entryFill = { selected: "bg-[#222226]", plain: "bg-[#111116]" } as const;

function Entry({
  id,
  index,
  selected,
  onPick,
  onHover,
  children,
}: {
  id: string;
  index: number;
  selected: boolean;
  onPick: () => void;
  onHover: () => void;
  children: ReactNode;
}) {
  return (
    <motion.div
      id={id}
      role="option"
      aria-selected={selected}
      initial={{ opacity: 0, y: 4 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay: index * 0.025, duration: 0.14 }}
      onMouseDown={(event) => {
        event.preventDefault();
        onPick();
      }}
      onMouseEnter={onHover}
      className={cx("flex cursor-pointer items-center gap-3 rounded-xl px-2.5 py-2", entryFill[selected ? "selected" : "plain"])}
    >
      {children}
      {selected && (
        <span className="ml-auto shrink-0">
          <KeyHint>Enter</KeyHint>
        </span>
      )}
    </motion.div>
  );
}
