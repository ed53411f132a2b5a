import { useEffect, useState } from "react";
import { GAME_WEB_DOMAIN } from "../shared/buildConfig";
import { failureText } from "../shared/commands";
import { clientNotFoundText, WINE_MISSING_TEXT } from "../shared/systemWords";
import { useShown } from "../shared/useShown";
import type { SettingsPageProps } from "./pageProps";
import { AccentRow, DEFAULT_ACCENT } from "./settings/AccentRow";
import { SettingRow } from "./settings/SettingRow";
import { ToggleSwitch } from "./settings/ToggleSwitch";
import { UpdateSection } from "./settings/UpdateSection";

export function SettingsPage({ status, settings, onAccent, onHandler }: SettingsPageProps) {
  const accent = settings?.accent ?? DEFAULT_ACCENT;
  const installed = status?.installed === true;
  // Why the desktop refused the last change of the switch, which then shows what the status says,
  // with the state that was asked for.
  const [handlerRefusal, setHandlerRefusal] = useState<{ text: string; wanted: boolean } | null>(null);
  const shown = useShown();
  const switchHandler = (enabled: boolean) => {
    setHandlerRefusal(null);
    onHandler(enabled).catch((reason: unknown) => {
      if (shown.current) setHandlerRefusal({ text: failureText(reason), wanted: enabled });
    });
  };
  // The reason no longer holds once the links are as the player asked (fixed outside Vask, or
  // taken at a start): a status read that says so, or a settings read that stores the wish, ends it.
  const handler = status?.handler;
  const handlerWanted = settings?.handlerWanted;
  useEffect(() => {
    setHandlerRefusal((refusal) =>
      refusal && (handler === refusal.wanted || handlerWanted === refusal.wanted) ? null : refusal,
    );
  }, [handler, handlerWanted]);
  return (
    <div data-testid="settings-page" className="mx-auto flex max-w-[760px] flex-col gap-6 pt-2">
      <h1 className="text-2xl font-semibold">Settings</h1>
      <UpdateSection />
      <div className="panel rounded-2xl">
        <AccentRow accent={accent} onAccent={onAccent} />
      </div>
      <div className="panel divide-y divide-white/[.07] rounded-2xl">
        <SettingRow
          title={`Handle ${GAME_WEB_DOMAIN} launches`}
          desc={
            <>
              Pressing Play on the website starts Roblox through Vask. Turning this off puts Roblox's own handler back straight away.
              {handlerRefusal && (
                <span role="alert" data-testid="handler-refusal" className="mt-1.5 block text-rose-300">
                  {handlerRefusal.text}
                </span>
              )}
            </>
          }
        >
          <ToggleSwitch on={status?.handler === true} onChange={switchHandler} label={`Handle ${GAME_WEB_DOMAIN} launches`} />
        </SettingRow>
        <SettingRow
          title="Roblox install"
          desc={
            installed ? (
              <>
                <span data-testid="client-path" className="font-mono text-xs break-all">
                  {status.path}
                </span>
                {status.wineMissing && (
                  <span data-testid="wine-missing" className="mt-1.5 block text-rose-300">
                    {WINE_MISSING_TEXT}
                  </span>
                )}
              </>
            ) : status ? (
              `Roblox ${clientNotFoundText(status)}`
            ) : (
              "Looking for Roblox…"
            )
          }
        >
          {status && status.version !== "" ? (
            <span data-testid="client-version" className="font-mono text-xs text-zinc-400">
              v{status.version}
            </span>
          ) : undefined}
        </SettingRow>
      </div>
    </div>
  );
}
