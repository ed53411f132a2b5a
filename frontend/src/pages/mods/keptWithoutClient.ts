import { commandApi } from "../../shared/commands";
import type { ApplyReport, ModCreateRequest } from "../../shared/types";

// Without Roblox the program still stores a new mod, or a mod switched on, and answers "Roblox
// isn't installed." once it has: the change goes into Roblox's files as soon as Roblox is found.
// The page tells that as the success it is. A font or smooth textures, made from Roblox's own
// files, are refused with the same words before anything is made, so those stay failures.
const STORED_NOT_APPLIED = "Roblox isn't installed.";
const MADE_FROM_ROBLOX = new Set(["font", "smooth"]);

export const MADE_WITHOUT_CLIENT = "Mod saved and switched on. It goes into Roblox as soon as Vask finds it.";
export const SWITCHED_WITHOUT_CLIENT = "Mod switched on. It goes into Roblox as soon as Vask finds it.";

/** An apply report, or, for a change stored to reach Roblox once Vask finds it, the sentence saying so. */
export type ModChangeReport = ApplyReport & { waits?: string };

function storedWithoutClient(change: Promise<ApplyReport>, waits: string): Promise<ModChangeReport> {
  return change.catch((reason: unknown) => {
    if (reason !== STORED_NOT_APPLIED) throw reason;
    return { applied: 0, restored: 0, errors: [], waits };
  });
}

/** `mod_create`, with a mod kept for Roblox told as made. */
export function createMod(request: ModCreateRequest): Promise<ModChangeReport> {
  const made = commandApi.modCreate(request);
  return MADE_FROM_ROBLOX.has(request.kind) ? made : storedWithoutClient(made, MADE_WITHOUT_CLIENT);
}

/** `mod_toggle`, with a switch-on kept for Roblox told as made. */
export function switchMod(id: string, enabled: boolean): Promise<ModChangeReport> {
  const switched = commandApi.modToggle(id, enabled);
  return enabled ? storedWithoutClient(switched, SWITCHED_WITHOUT_CLIENT) : switched;
}
