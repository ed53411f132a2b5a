import { openFileDialog, openUrl, saveFileDialog, type DialogFilter, type DialogOptions } from "../bridge";

// The shell's own helpers the pages use: the browser link opener and the two file dialogs.

/** Opens the address in the default browser; the shell refuses anything but web, mail and phone links. */
export function openLink(url: string): Promise<null> {
  return openUrl(url);
}

/** The pictures the program can read, offered wherever the user picks one. */
export const IMAGE_FILE_FILTER: DialogFilter[] = [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] }];

export { openFileDialog, saveFileDialog };
export type { DialogFilter, DialogOptions };
